/*
 * Tests StoreSong, which writes a TSongData record into the song table under a ReplacePolicy and
 * reports Added, Left or Rewritten; FillDataFile reads the current row back. sampleSong fills
 * every field. asStored predicts the read-back: the path upper-cased, each time field
 * round-tripped through SecondsToTime and TimeToSeconds, and the row's date set. StoreTransaction
 * groups several stores, and rows stored before an error persist even without Commit.
 */
#include "base/store_song.h"

#include <gtest/gtest.h>

#include "base/base_fixture.h"
#include "base/fill_data_file.h"
#include "common/cp1251.h"
#include "common/date_time.h"

namespace kvx::test {
namespace {

TSongData sampleSong() {
  TSongData s;
  s.Path = Utf8ToCp1251("\\rock\\песня.mp3");
  s.Artist = "Artist";
  s.Title = "Title";
  s.Category = "Rock";
  s.Style = "Hard";
  s.Mood = "Loud";
  s.Sex = "M";
  s.Language = "EN";
  s.DayPart = "Night";
  s.Time = 240.5;
  s.StartTime = 0.25;
  s.FadeInLen = 1;
  s.FadeOutLen = 4;
  s.MixIn = 2;
  s.MixOut = 230;
  s.Abort = 235;
  s.Intro = 12.5;
  s.Outro = 6;
  s.Protect = 30;
  s.StartVol = 90;
  s.EndVol = 70;
  s.NoAutoMix = true;
  return s;
}

// The record as the table gives it back after storing `s` with the row's date `date`.
TSongData asStored(TSongData s, double date) {
  s.Path = Utf8ToCp1251("\\ROCK\\ПЕСНЯ.MP3");
  // The ten time fields are rounded as the table stores them, so the record comparison can be
  // exact.
  for (double TSongData::*f :
       {&TSongData::Time, &TSongData::StartTime, &TSongData::FadeInLen, &TSongData::FadeOutLen,
        &TSongData::MixIn, &TSongData::MixOut, &TSongData::Abort, &TSongData::Intro,
        &TSongData::Outro, &TSongData::Protect})
    s.*f = TimeToSeconds(SecondsToTime(s.*f));
  s.DateAdd = date;
  return s;
}

class StoreSongTest : public BaseTest {
 protected:
  // A failed Locate is recorded as a test failure, but the row is still filled and returned.
  TSongData read(SongTable& t, std::string_view path) {
    TSongData s;
    EXPECT_TRUE(t.Locate(path));
    FillDataFile(t, s);
    return s;
  }
  const std::string stored = Utf8ToCp1251("\\ROCK\\ПЕСНЯ.MP3");
};

// The DateAdd given (with a fractional part) is ignored. Both the record and the row get
// TodayDate().
TEST_F(StoreSongTest, NewPathAddsARowDatedTodayAtMidnight) {
  auto t = open();
  TSongData s = sampleSong();
  s.DateAdd = 12345.75;
  EXPECT_EQ(StoreSong(*t, s, ReplacePolicy::KeepFileAndRow), StoreOutcome::Added);
  EXPECT_EQ(s.DateAdd, TodayDate());
  EXPECT_EQ(t->RowCount(), 1);
  EXPECT_EQ(read(*t, stored), asStored(sampleSong(), TodayDate()));
}

// Policy 0 leaves the row as it was. Policies 1 and 2 rewrite every field from the second record
// but keep the row's date, which is also written back into second.DateAdd. Protect -5 comes back
// as in a default TSongData, and Intro 1.001 comes back as 1001 ms.
TEST_F(StoreSongTest, PolicyDecidesOverAnExistingRow) {
  const double kept = EncodeDateTime(2010, 5, 4);
  for (int policy : {0, 1, 2}) {
    SCOPED_TRACE(policy);
    // Each policy starts from an empty table and a freshly opened table object.
    sql("DELETE FROM BaseSong");
    auto t = open();
    TSongData first = sampleSong();
    first.Path = stored;  // an import's record holds the path upper-cased
    StoreSong(*t, first, ReplacePolicy::KeepFileAndRow);
    t->Locate(stored);
    t->Edit();
    t->SetDateTime("FDateAdd", kept);
    t->Post();

    TSongData second;
    second.Path = stored;
    second.Title = "New title";
    second.Intro = 1.001;
    second.Protect = -5;
    second.NoAutoMix = false;
    const StoreOutcome outcome = StoreSong(*t, second, ReplacePolicyOf(policy));
    EXPECT_EQ(t->RowCount(), 1);
    if (policy == 0) {
      EXPECT_EQ(outcome, StoreOutcome::Left);
      EXPECT_EQ(read(*t, stored), asStored(sampleSong(), kept));
    } else {
      EXPECT_EQ(outcome, StoreOutcome::Rewritten);
      EXPECT_EQ(second.DateAdd, kept);
      TSongData expected;
      expected.Path = stored;
      expected.Title = "New title";
      expected.Intro = TimeToSeconds(1001 / 86400000.0);  // 00:00:01.001
      expected.DateAdd = kept;
      EXPECT_EQ(read(*t, stored), expected);
    }
  }
}

TEST_F(StoreSongTest, EverySpellingOfAPathFindsTheOneRow) {
  auto t = open();
  for (const char* path : {"\\rock\\песня.mp3", "\\ROCK\\ПЕСНЯ.MP3", "/rock/песня.mp3",
                           "rock\\ПЕСНЯ.mp3", "\\Rock/Песня.Mp3"}) {
    SCOPED_TRACE(path);
    TSongData song = sampleSong();
    song.Path = Utf8ToCp1251(path);
    const bool first = t->RowCount() == 0;
    EXPECT_EQ(StoreSong(*t, song, ReplacePolicy::KeepFileRewriteRow),
              first ? StoreOutcome::Added : StoreOutcome::Rewritten);
    EXPECT_EQ(song.Path, stored);
    EXPECT_EQ(t->RowCount(), 1);
    EXPECT_TRUE(t->Locate(stored));
  }
  // Only 0, 1 and 2 map to a policy; anything else throws std::invalid_argument.
  EXPECT_THROW(ReplacePolicyOf(3), std::invalid_argument);
  EXPECT_THROW(ReplacePolicyOf(-1), std::invalid_argument);
}

// The first transaction ends in an exception without Commit, yet row A must persist. The fixture's
// sql call still runs while that transaction is open.
TEST_F(StoreSongTest, RowsStoredBeforeAnErrorStayStored) {
  auto t = open();
  try {
    StoreTransaction transaction(*t);
    TSongData a;
    a.Path = "\\A.MP3";
    StoreSong(*t, a, ReplacePolicy::KeepFileAndRow);
    sql("SELECT 1");  // not blocked: readers still see the table as before
    throw std::runtime_error("file step failed");
  } catch (const std::runtime_error&) {
  }
  {
    StoreTransaction transaction(*t);
    TSongData b;
    b.Path = "\\B.MP3";
    StoreSong(*t, b, ReplacePolicy::KeepFileAndRow);
    transaction.Commit();
  }
  // A second table object confirms both rows are in the file.
  auto other = open();
  EXPECT_EQ(other->RowCount(), 2);
  EXPECT_TRUE(other->Locate("\\A.MP3"));
}

}  // namespace
}  // namespace kvx::test
