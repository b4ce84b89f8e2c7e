/*
 * Gives the import tests one fixture for all their state. The constructor creates a song base
 * under a TempFolder and records its table and music paths in `base`. Tests put inputs below `in`
 * with WriteEsr or WriteTagged, run an import against `base` and `front`, and read results back
 * through Row, RowCount and Music. RecordingFrontEnd fails the test on any question and records
 * everything else; SampleSong and SameSong build and compare expected songs.
 */
#pragma once
// A receiving song base in a temporary folder, an import folder beside it, a front end that
// records what a run shows, and makers of ESR files and tagged MP3 files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fill_data_file.h"
#include "base/silent_mp3.h"
#include "base/song_base.h"
#include "base/song_data.h"
#include "base/song_table.h"
#include "base/store_song.h"
#include "common/date_time.h"
#include "formats/esr_file.h"
#include "import/import_session.h"
#include "run/run_front_end.h"
#include "support/temp_folder.h"
#include "tags/song_tags.h"

namespace kvx::test {

namespace fs = std::filesystem;

class RecordingFrontEnd : public RunFrontEnd {
 public:
  // A prompt marks the test failed but still returns a value, so the run goes on.
  std::optional<fs::path> AskEsrFileName(const fs::path&) override {
    ADD_FAILURE() << "an import asks no file name";
    return std::nullopt;
  }
  bool AskOkCancel(const std::string& message) override {
    ADD_FAILURE() << "an import asks nothing: " << message;
    return false;
  }
  // The prefixes keep errors and infos apart in one ordered list, which tests compare whole.
  void ShowError(const std::string& message) override { shown.push_back("error: " + message); }
  void ShowInfo(const std::string& message) override { shown.push_back("info: " + message); }
  void ProgressStart(int maximum) override {
    gaugeMaximum = maximum;
    gaugeShown = true;
  }
  void ProgressSet(int position) override { positions.push_back(position); }
  void ProgressEnd() override { gaugeShown = false; }
  void RefreshList() override {}
  // Stores the count of messages already shown; {0} means a single refresh came before any
  // message.
  void RefreshFiles() override { filesRefreshedBefore.push_back(shown.size()); }

  std::vector<std::string> shown;
  std::vector<std::size_t> filesRefreshedBefore;  // how many messages were shown by each refresh
  std::vector<int> positions;
  // Stays -1 until ProgressStart runs, so a test can tell the gauge was never started.
  int gaugeMaximum = -1;
  bool gaugeShown = false;
};

// A song whose every field is set, different per `seed`.
inline TSongData SampleSong(std::string_view path, std::string_view title, int seed = 1) {
  TSongData s;
  s.Path = path;
  s.Title = title;
  s.Artist = "Artist " + std::to_string(seed);
  s.Category = "Rock";
  s.Style = "Style " + std::to_string(seed);
  s.Mood = "Fast";
  s.Sex = "M";
  s.Language = "RU";
  s.DayPart = "Day";
  // Time and EndVol depend on the seed, and only even seeds set NoAutoMix; seed 2 gives Time 202,
  // EndVol 82 and NoAutoMix true.
  s.Time = 200 + seed;
  s.StartTime = 0.5;
  s.FadeInLen = 1.5;
  s.FadeOutLen = 3;
  s.MixIn = 2;
  s.MixOut = 190;
  s.Abort = 195;
  s.Intro = 12;
  s.Outro = 5;
  s.Protect = 30;
  s.StartVol = 90;
  s.EndVol = 80 + seed;
  s.NoAutoMix = seed % 2 == 0;
  return s;
}

// Every field alike, times to the millisecond: the table, the mix string and the tag all hold
// whole milliseconds, and none of them may lose one.
inline ::testing::AssertionResult SameSong(const TSongData& got, const TSongData& want) {
  std::string diff;
  auto text = [&](const char* name, std::string_view a, std::string_view b) {
    if (a != b)
      diff += std::string(" ") + name + " '" + std::string(a) + "' != '" + std::string(b) + "'";
  };
  auto number = [&](const char* name, double a, double b) {
    // Both sides go through WholeMilliseconds before comparing, so only a difference of a whole
    // millisecond or more is reported.
    if (WholeMilliseconds(a) != WholeMilliseconds(b))
      diff += std::string(" ") + name + " " + std::to_string(a) + " != " + std::to_string(b);
  };
  text("Path", got.Path, want.Path);
  text("Artist", got.Artist, want.Artist);
  text("Title", got.Title, want.Title);
  text("Category", got.Category, want.Category);
  text("Style", got.Style, want.Style);
  text("Mood", got.Mood, want.Mood);
  text("Sex", got.Sex, want.Sex);
  text("Language", got.Language, want.Language);
  text("DayPart", got.DayPart, want.DayPart);
  number("Time", got.Time, want.Time);
  number("StartTime", got.StartTime, want.StartTime);
  number("FadeInLen", got.FadeInLen, want.FadeInLen);
  number("FadeOutLen", got.FadeOutLen, want.FadeOutLen);
  number("MixIn", got.MixIn, want.MixIn);
  number("MixOut", got.MixOut, want.MixOut);
  number("Abort", got.Abort, want.Abort);
  number("Intro", got.Intro, want.Intro);
  number("Outro", got.Outro, want.Outro);
  number("Protect", got.Protect, want.Protect);
  // Volumes and NoAutoMix are compared exactly and only named, without their values.
  if (got.StartVol != want.StartVol) diff += " StartVol";
  if (got.EndVol != want.EndVol) diff += " EndVol";
  if (got.DateAdd != want.DateAdd)
    diff += " DateAdd " + std::to_string(got.DateAdd) + " != " + std::to_string(want.DateAdd);
  if (got.NoAutoMix != want.NoAutoMix) diff += " NoAutoMix";
  if (diff.empty()) return ::testing::AssertionSuccess();
  // The message starts with the wanted path, so a failure inside a loop over songs shows which
  // song.
  return ::testing::AssertionFailure() << std::string(want.Path.view()) << ":" << diff;
}

// Makes `folder` the current folder for the object's life.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  // A member initialiser runs before the constructor body, so this holds the folder that was
  // current before the change, and the destructor returns there.
  fs::path before_ = fs::current_path();
};

class ImportFixture : public ::testing::Test {
 protected:
  // The base must exist before SongTablePathOf and the paths are taken from it; `in` is created
  // here so every test has an import folder.
  ImportFixture() {
    CreateSongBase(tmp / "base");
    base.songTablePath = SongTablePathOf((tmp / "base").string());
    base.musicPath = tmp / "base" / "Music";
    fs::create_directories(in);
  }

  // An ESR file with the given songs (number, song), closing keys as given.
  fs::path WriteEsr(const fs::path& file, const std::vector<std::pair<int, TSongData>>& songs,
                    std::int32_t filesOnThisDir, std::int32_t count) {
    EsrWriter writer(file);
    for (const auto& [n, song] : songs) writer.OutIniData(n, song);
    // The counts are written exactly as passed, so a test can write counts that disagree with the
    // songs.
    writer.Close(filesOnThisDir, count);
    return file;
  }

  // A silent MP3 file whose tag carries `song` in the TMIX frame.
  fs::path WriteTagged(const fs::path& file, const TSongData& song, std::uint32_t variant = 1) {
    fs::create_directories(file.parent_path());
    WriteBytes(file, MakeSilentMp3(variant));
    TagOptions options;
    options.TMix = true;
    // Checked here, so a failed tag write fails at its cause and not later in the import.
    EXPECT_TRUE(UpdateTAGFile(file, song, options, RealFileOps()));
    return file;
  }

  void AddRow(const TSongData& song) {
    auto table = OpenSongTable(base.songTablePath);
    table->Append();
    WriteFileIntoBase(*table, song);
  }

  std::optional<TSongData> Row(std::string_view path) {
    auto table = OpenSongTable(base.songTablePath);
    // Locate is tried only after First succeeds; a failed First or an unknown path gives nullopt.
    if (!table->First() || !table->Locate(path)) return std::nullopt;
    TSongData song;
    FillDataFile(*table, song);
    return song;
  }

  std::int64_t RowCount() { return OpenSongTable(base.songTablePath)->RowCount(); }

  fs::path Music(const fs::path& rel) const { return base.musicPath / rel; }

  TempFolder tmp;
  // Declared after tmp, and members initialise in declaration order, so tmp exists when this path
  // is built from it.
  fs::path in = tmp / "in";
  SongBasePlaces base;
  RecordingFrontEnd front;
};

}  // namespace kvx::test
