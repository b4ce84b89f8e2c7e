#include "base/fill_data_file.h"

#include "common/date_time.h"
#include "common/upper_text.h"

namespace kvx {

void FillDataFile(SongTable& table, TSongData& song) {
  song.Reset();
  song.Category = table.AsText("FCategory");
  song.Path = UpperText(table.AsText("FPath"));
  song.Artist = table.AsText("FArtist");
  song.Title = table.AsText("FName");
  song.Style = table.AsText("FStyle");
  song.Mood = table.AsText("FMood");
  song.Sex = table.AsText("FSex");
  song.DayPart = table.AsText("FDayPart");
  song.Language = table.AsText("FLanguage");
  song.Time = TimeToSeconds(table.AsDateTime("FTime"));
  song.Intro = TimeToSeconds(table.AsDateTime("FIntro"));
  song.Outro = TimeToSeconds(table.AsDateTime("FOutro"));
  song.Protect = TimeToSeconds(table.AsDateTime("FProtect"));
  song.StartVol = table.AsInteger("FStartVol");
  song.EndVol = table.AsInteger("FEndVol");
  song.StartTime = TimeToSeconds(table.AsDateTime("FStartTime"));
  song.Abort = TimeToSeconds(table.AsDateTime("FAbort"));
  song.FadeInLen = TimeToSeconds(table.AsDateTime("FFadeInLen"));
  song.FadeOutLen = TimeToSeconds(table.AsDateTime("FFadeOutLen"));
  song.MixOut = TimeToSeconds(table.AsDateTime("FMixOut"));
  song.MixIn = TimeToSeconds(table.AsDateTime("FMixIn"));
  song.DateAdd = table.AsDateTime("FDateAdd");
  song.NoAutoMix = table.AsBoolean("FNoAutoMix");
}

}  // namespace kvx
