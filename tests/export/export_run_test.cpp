#include "export/export_run.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <set>

#include "base/fill_data_file.h"
#include "base/silent_mp3.h"
#include "base/song_base.h"
#include "base/store_song.h"
#include "common/cp1251.h"
#include "fileops/recording_file_ops.h"
#include "formats/esr_file.h"
#include "formats/mix_string.h"
#include "journal/run_list.h"
#include "run/undo_run.h"
#include "support/faulty_file_ops.h"
#include "support/temp_folder.h"
#include "tags/id3v2.h"
#include "tags/song_tags.h"

namespace kvx {
namespace {

using test::ReadAll;

// Answers the run's questions from a script and records what it was shown.
class ScriptedFrontEnd : public RunFrontEnd {
 public:
  std::optional<fs::path> esrName;
  std::deque<bool> okAnswers;  // answers to the "не найден" boxes; OK when the script runs out
  const ExportList* list = nullptr;
  std::function<void()> onQuestion;  // looks around when a question is asked

  std::vector<fs::path> esrFolders;
  std::vector<std::string> questions, errors;
  int maximum = -1;
  bool shown = false;
  std::vector<int> positions;
  std::vector<std::vector<std::string>> refreshes;  // the list at each refresh
  std::vector<int> refreshedAt;                     // the gauge's position then

  std::optional<fs::path> AskEsrFileName(const fs::path& folder) override {
    esrFolders.push_back(folder);
    return esrName;
  }
  bool AskOkCancel(const std::string& message) override {
    questions.push_back(message);
    if (onQuestion) onQuestion();
    if (okAnswers.empty()) return true;
    bool ok = okAnswers.front();
    okAnswers.pop_front();
    return ok;
  }
  void ShowError(const std::string& message) override { errors.push_back(message); }
  void ShowInfo(const std::string& message) override { errors.push_back("info: " + message); }
  void ProgressStart(int max) override {
    maximum = max;
    shown = true;
  }
  void ProgressSet(int position) override { positions.push_back(position); }
  void ProgressEnd() override { shown = false; }
  void RefreshList() override {
    std::vector<std::string> paths;
    for (const auto& item : list->items()) paths.push_back(item.Path.str());
    refreshes.push_back(paths);
    refreshedAt.push_back(positions.empty() ? 0 : positions.back());
  }
};

struct ListedSong {
  std::string path;    // as the table holds it
  std::string onDisk;  // the file below the music folder ("" for none)
  bool inTable = true;
};

class ExportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = tmp_ / "base";
    CreateSongBase(base_);
    places_.musicPath = base_ / "Music";
    places_.songTablePath = SongTablePathOf(base_.string());
    fs::create_directory(dest());
    ui_.list = &list_;
  }

  fs::path dest() const { return tmp_ / "dest"; }
  fs::path music() const { return places_.musicPath; }

  // Adds the songs to the table (if so marked), their files to the music folder, and all of
  // them to the export list, in order.
  void Songs(const std::vector<ListedSong>& songs) {
    auto table = OpenSongTable(places_.songTablePath);
    StoreTransaction transaction(*table);
    for (const ListedSong& listed : songs) {
      const std::uint32_t variant = ++variants_;
      if (listed.inTable) {
        TSongData song;
        song.Path = listed.path;
        song.Title = "Title " + std::to_string(variant);
        song.Artist = "Artist";
        song.Category = "Rock";
        song.Style = variant % 2 ? "Hard" : "";
        song.Time = 200 + variant;
        song.Intro = 12.5;
        song.StartVol = 80;
        song.EndVol = 100;
        table->Append();
        WriteFileIntoBase(*table, song);
      }
      if (!listed.onDisk.empty())
        tmp_.Write(fs::path("base/Music") / listed.onDisk, MakeSilentMp3(variant));
      TSongItem item;
      item.Path = listed.path;
      list_.InsertInList(item);
    }
  }

  // The song record the export fills for `path`.
  TSongData Row(std::string_view path) {
    auto table = OpenSongTable(places_.songTablePath);
    EXPECT_TRUE(table->Locate(path));
    TSongData song;
    FillDataFile(*table, song);
    return song;
  }

  ExportSummary Run(const ExportOptions& options) {
    return RunExport(options, places_, list_, ui_, ops_, [this] {
      now_ += step_;
      return now_;
    });
  }

  std::vector<std::string> ListPaths() const {
    std::vector<std::string> paths;
    for (const auto& item : list_.items()) paths.push_back(item.Path.str());
    return paths;
  }

  static std::vector<std::pair<std::string, StayReason>> Stayed(const ExportSummary& s) {
    std::vector<std::pair<std::string, StayReason>> stayed;
    for (const auto& song : s.stayed) stayed.emplace_back(song.item.Path.str(), song.reason);
    return stayed;
  }

  test::TempFolder tmp_;
  fs::path base_;
  SongBasePlaces places_;
  ExportList list_;
  ScriptedFrontEnd ui_;
  test::FaultyFileOps faults_;
  RecordingFileOps ops_{faults_};
  std::chrono::steady_clock::time_point now_{};
  std::chrono::milliseconds step_{1};
  std::uint32_t variants_ = 0;
};

ExportOptions Options(CopyMode mode, const fs::path& dest, bool esr, bool comment, bool mix) {
  ExportOptions o;
  o.copyMode = mode;
  o.dest = dest;
  o.createEsr = esr;
  o.tagComment = comment;
  o.tagMix = mix;
  return o;
}

// The tag in front of a tagged file must be followed by the original's bytes, unchanged.
void ExpectTaggedCopyOf(const fs::path& file, const std::string& original) {
  TagInfo info;
  ASSERT_TRUE(ReadTagHeader(file, info));
  ASSERT_TRUE(info.HasMarker()) << file;
  const std::string bytes = ReadAll(file);
  EXPECT_EQ(bytes.substr(static_cast<std::size_t>(TagTotalSize(info))), original) << file;
}

TEST_F(ExportRunTest, CopyModesPlaceTagAndRecordEverySong) {
  struct Case {
    CopyMode mode;
    std::vector<fs::path> files;  // where the two songs end up, below the temp folder
    int filesOnThisDir;
  };
  const std::vector<Case> cases = {
      {CopyMode::None, {"base/Music/Rock/Song.mp3", "base/Music/Pop/Другая.mp3"}, -1},
      {CopyMode::Flat, {"dest/SONG.MP3", "dest/ДРУГАЯ.MP3"}, 0},
      {CopyMode::Tree, {"dest/ROCK/SONG.MP3", "dest/POP/ДРУГАЯ.MP3"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    fs::remove_all(base_);
    fs::remove_all(dest());
    fs::create_directory(dest());
    CreateSongBase(base_);
    list_.Clear();
    ui_ = ScriptedFrontEnd{};
    ui_.list = &list_;
    // Upper-case song paths, mixed-case files on disk.
    const std::string other = Utf8ToCp1251("\\POP\\ДРУГАЯ.MP3");
    Songs({{"\\ROCK\\SONG.MP3", "Rock/Song.mp3"}, {other, "Pop/Другая.mp3"}});
    const std::string original1 = ReadAll(music() / "Rock/Song.mp3");
    const std::string original2 = ReadAll(music() / "Pop/Другая.mp3");
    ui_.esrName = dest() / "out.ESR";

    ExportSummary s = Run(Options(c.mode, dest(), true, true, true));

    EXPECT_EQ(s.end, RunEnd::Done);
    EXPECT_EQ(s.handled, 2);
    EXPECT_EQ(s.copied, c.mode == CopyMode::None ? 0 : 2);
    EXPECT_EQ(s.written, 2);
    EXPECT_EQ(s.tagged, 2);
    EXPECT_TRUE(s.stayed.empty());
    EXPECT_TRUE(list_.empty());
    EXPECT_EQ(ui_.esrFolders, std::vector<fs::path>{dest()});
    for (std::size_t i = 0; i < 2; ++i) {
      const fs::path file = tmp_ / c.files[i];
      ExpectTaggedCopyOf(file, i == 0 ? original1 : original2);
      TSongData back;
      ASSERT_TRUE(ReadTAGFile(file, back));
      const TSongData row = Row(i == 0 ? "\\ROCK\\SONG.MP3" : other);
      EXPECT_EQ(back.Path, row.Path);
      EXPECT_EQ(back.Title, row.Title);
      EXPECT_EQ(back.Artist, row.Artist);
      EXPECT_EQ(back.Style, row.Style);
      // Times travel in whole milliseconds; everything else of the mix string exactly.
      EXPECT_EQ(MixSTRFormer(back, true), MixSTRFormer(row, true));
    }
    if (c.mode != CopyMode::None) {  // the originals are left alone
      EXPECT_EQ(ReadAll(music() / "Rock/Song.mp3"), original1);
      EXPECT_EQ(ReadAll(music() / "Pop/Другая.mp3"), original2);
    }
    EsrReader esr = EsrReader::Open(dest() / "out.ESR");
    EXPECT_EQ(esr.FilesOnThisDir(), c.filesOnThisDir);
    EXPECT_EQ(esr.Count(), 2);
    TSongData song;
    ASSERT_TRUE(esr.ReadSong(2, song));
    EXPECT_EQ(song.Path, other);
  }
}

TEST_F(ExportRunTest, OnePassCopyEqualsCopyThenTagAndUntaggableSongsGetAPlainCopy) {
  Songs({{"\\ROCK\\SONG.MP3", "ROCK/SONG.MP3"}, {"\\ROCK\\SONG.WAV", "ROCK/SONG.WAV"}});
  // What copying and then rewriting the tag gives.
  const fs::path twoPass = tmp_.Write("ref/SONG.MP3", ReadAll(music() / "ROCK/SONG.MP3"));
  ASSERT_TRUE(
      UpdateTAGFile(twoPass, Row("\\ROCK\\SONG.MP3"), TagOptions{true, false}, RealFileOps()));

  ExportSummary s = Run(Options(CopyMode::Tree, dest(), false, true, false));

  EXPECT_EQ(ReadAll(dest() / "ROCK/SONG.MP3"), ReadAll(twoPass));
  EXPECT_EQ(ops_.CountOf(FileStepKind::CopySpliced), 1u);
  // A name that is no MP3 cannot be tagged: plain copy, and the song stays.
  EXPECT_EQ(ReadAll(dest() / "ROCK/SONG.WAV"), ReadAll(music() / "ROCK/SONG.WAV"));
  EXPECT_EQ(s.copied, 2);
  EXPECT_EQ(s.tagged, 1);
  EXPECT_EQ(Stayed(s), (decltype(Stayed(s)){{"\\ROCK\\SONG.WAV", StayReason::NotTagged}}));
}

TEST_F(ExportRunTest, FlatCopySkipsTakenNamesAndMissingFilesAndNeverOverwrites) {
  Songs({{"\\ROCK\\SONG.MP3", "ROCK/SONG.MP3"},
         {"\\POP\\SONG.MP3", "POP/SONG.MP3"},
         {"\\JAZZ\\TUNE.MP3", "JAZZ/TUNE.MP3"},
         {"\\POP\\GONE.MP3", ""}});
  tmp_.Write("dest/tune.mp3", "keep me");  // present in another case
  ui_.esrName = dest() / "out.ESR";

  ExportSummary s = Run(Options(CopyMode::Flat, dest(), true, false, true));

  EXPECT_TRUE(ui_.questions.empty());  // skipped without a message
  EXPECT_EQ(ReadAll(dest() / "tune.mp3"), "keep me");
  EXPECT_FALSE(fs::exists(dest() / "TUNE.MP3"));
  ExpectTaggedCopyOf(dest() / "SONG.MP3", ReadAll(music() / "ROCK/SONG.MP3"));
  EXPECT_EQ(Stayed(s), (decltype(Stayed(s)){{"\\POP\\SONG.MP3", StayReason::NameTaken},
                                            {"\\JAZZ\\TUNE.MP3", StayReason::NameTaken},
                                            {"\\POP\\GONE.MP3", StayReason::NoSource}}));
  EsrReader esr = EsrReader::Open(dest() / "out.ESR");
  EXPECT_EQ(esr.SongNumbers(4), std::vector<std::int32_t>{1});
  EXPECT_EQ(esr.Count(), 4);
}

TEST_F(ExportRunTest, MusicFolderAsDestinationGoesOnWithTheSongsOwnFile) {
  Songs({{"\\ROCK\\SONG.MP3", "Rock/Song.mp3"}, {"\\HIT.MP3", "hit.mp3"}});
  const std::string original = ReadAll(music() / "Rock/Song.mp3");
  // The folder spelled with a final separator is the same folder.
  ExportSummary s = Run(Options(CopyMode::Tree, music().string() + "/", false, false, true));
  EXPECT_EQ(s.copied, 0);
  EXPECT_EQ(s.tagged, 2);
  ExpectTaggedCopyOf(music() / "Rock/Song.mp3", original);
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(music()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST_F(ExportRunTest, NeitherTagOptionKeepsEverySong) {
  Songs({{"\\A.MP3", "A.MP3"}, {"\\B.MP3", "B.MP3"}});
  ui_.esrName = dest() / "out.ESR";
  ExportSummary s = Run(Options(CopyMode::Flat, dest(), true, false, false));
  EXPECT_EQ(s.copied, 2);
  EXPECT_EQ(s.written, 2);
  EXPECT_EQ(s.tagged, 0);
  EXPECT_EQ(ListPaths(), (std::vector<std::string>{"\\A.MP3", "\\B.MP3"}));
  EXPECT_EQ(Stayed(s), (decltype(Stayed(s)){{"\\A.MP3", StayReason::NotTagged},
                                            {"\\B.MP3", StayReason::NotTagged}}));
  EXPECT_EQ(ReadAll(dest() / "A.MP3"), ReadAll(music() / "A.MP3"));  // untouched copies
}

TEST_F(ExportRunTest, SongMissingFromTheTableUsesUpItsNumber) {
  Songs({{"\\A.MP3", "A.MP3"}, {"\\GONE.MP3", "GONE.MP3", false}, {"\\C.MP3", "C.MP3"}});
  ui_.esrName = dest() / "out.ESR";
  ExportSummary s = Run(Options(CopyMode::None, dest(), true, true, false));
  EsrReader esr = EsrReader::Open(dest() / "out.ESR");
  EXPECT_EQ(esr.SongNumbers(3), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(esr.Count(), 3);
  EXPECT_EQ(esr.FilesOnThisDir(), -1);
  EXPECT_EQ(Stayed(s), (decltype(Stayed(s)){{"\\GONE.MP3", StayReason::NotInTable}}));
}

TEST_F(ExportRunTest, MissingFileAsksOkOrCancel) {
  // The second of five songs has no file: Cancel ends the loop, the closing steps still run.
  Songs({{"\\1.MP3", "1.MP3"},
         {"\\2.MP3", ""},
         {"\\3.MP3", "3.MP3"},
         {"\\4.MP3", "4.MP3"},
         {"\\5.MP3", "5.MP3"}});
  ui_.esrName = dest() / "out.ESR";
  ui_.okAnswers = {false};
  ExportSummary s = Run(Options(CopyMode::None, dest(), true, true, true));
  EXPECT_EQ(s.end, RunEnd::Cancelled);
  EXPECT_EQ(ui_.questions,
            std::vector<std::string>{"Файл " + (music() / "2.MP3").string() + " не найден"});
  EsrReader esr = EsrReader::Open(dest() / "out.ESR");
  EXPECT_EQ(esr.SongNumbers(5), std::vector<std::int32_t>{1});
  EXPECT_EQ(esr.Count(), 2);
  EXPECT_EQ(esr.FilesOnThisDir(), -1);
  EXPECT_EQ(ListPaths(), (std::vector<std::string>{"\\2.MP3", "\\3.MP3", "\\4.MP3", "\\5.MP3"}));
  EXPECT_EQ(s.stayed[0].reason, StayReason::FileMissing);
  EXPECT_EQ(s.stayed[1].reason, StayReason::NotReached);
  EXPECT_FALSE(ui_.shown);

  // OK skips the song and goes on.
  ui_.okAnswers = {true};
  s = Run(Options(CopyMode::None, dest(), false, true, true));
  EXPECT_EQ(s.end, RunEnd::Done);
  EXPECT_EQ(Stayed(s), (decltype(Stayed(s)){{"\\2.MP3", StayReason::FileMissing}}));
}

// A failed copy is a file not found, told with the system's cause.
TEST_F(ExportRunTest, FailedCopyIsAFileNotFound) {
  Songs({{"\\ROCK\\A.MP3", "ROCK/A.MP3"}});
  faults_.FailEvery(FileStepKind::CopySpliced, EIO);
  faults_.FailEvery(FileStepKind::CopyFile, ENOSPC);
  ui_.okAnswers = {true};
  ExportSummary s = Run(Options(CopyMode::Tree, dest(), false, true, false));
  EXPECT_EQ(ui_.questions, std::vector<std::string>{"Файл " + (dest() / "ROCK/A.MP3").string() +
                                                    " не найден: нет места на диске"});
  ASSERT_EQ(s.stayed.size(), 1u);
  EXPECT_EQ(s.stayed[0].cause, "нет места на диске");
  EXPECT_EQ(ops_.CountOf(FileStepKind::CopySpliced),
            1u);  // the one-pass copy failed, then the plain copy
  EXPECT_EQ(ops_.CountOf(FileStepKind::CopyFile), 1u);
  EXPECT_EQ(s.copied, 0);
  EXPECT_EQ(Stayed(s), (decltype(Stayed(s)){{"\\ROCK\\A.MP3", StayReason::FileMissing}}));
}

TEST_F(ExportRunTest, EmptyListStillWritesAnEsrFile) {
  tmp_.Write("dest/old.ESR", "[Songs]\r\nCount=7\r\n");  // replaced, as agreed in the dialog
  ui_.esrName = dest() / "old.ESR";
  ExportSummary s = Run(Options(CopyMode::Flat, dest(), true, true, true));
  EXPECT_EQ(s.handled, 0);
  EXPECT_EQ(ui_.maximum, 0);
  EXPECT_EQ(ReadAll(dest() / "old.ESR"), "[Songs]\r\nFilesOnThisDir=0\r\nCount=0\r\n");
}

TEST_F(ExportRunTest, GaugeLagsOneSongAndIsHiddenAtTheEnd) {
  Songs({{"\\A.MP3", "A.MP3"}, {"\\B.MP3", "B.MP3"}, {"\\C.MP3", "C.MP3"}});
  Run(Options(CopyMode::None, dest(), false, false, true));
  EXPECT_EQ(ui_.maximum, 3);
  EXPECT_EQ(ui_.positions, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(ui_.shown);
  ASSERT_FALSE(ui_.refreshes.empty());
  EXPECT_TRUE(ui_.refreshes.back().empty());  // the final ShowList
}

TEST_F(ExportRunTest, RunsThatDoNothing) {
  Songs({{"\\A.MP3", "A.MP3"}});
  // No destination folder: one box, nothing asked.
  ExportSummary s = Run(Options(CopyMode::Tree, tmp_ / "nowhere", true, true, true));
  EXPECT_EQ(s.end, RunEnd::NoDestination);
  EXPECT_EQ(ui_.errors, std::vector<std::string>{"Папка для копирования файлов не существует!"});
  EXPECT_TRUE(ui_.esrFolders.empty());
  // The dialog cancelled: no message.
  s = Run(Options(CopyMode::None, dest(), true, true, true));
  EXPECT_EQ(s.end, RunEnd::EsrCancelled);
  EXPECT_EQ(ui_.errors.size(), 1u);
  // An ESR name that is no ESR file (a folder) is refused, and one that cannot be deleted stops.
  fs::create_directory(dest() / "folder.ESR");
  ui_.esrName = dest() / "folder.ESR";
  s = Run(Options(CopyMode::None, dest(), true, true, true));
  EXPECT_EQ(s.end, RunEnd::EsrRefused);
  EXPECT_TRUE(fs::is_directory(dest() / "folder.ESR"));
  ui_.esrName = tmp_.Write("dest/taken.ESR", "old");
  faults_.FailEvery(FileStepKind::Remove);
  s = Run(Options(CopyMode::None, dest(), true, true, true));
  EXPECT_EQ(s.end, RunEnd::EsrNotDeleted);
  EXPECT_EQ(ui_.errors.back(), "Error delete " + (dest() / "taken.ESR").string());
  EXPECT_EQ(ui_.maximum, -1);  // the gauge never shown
  EXPECT_EQ(ReadAll(music() / "A.MP3"), MakeSilentMp3(1));
  EXPECT_EQ(ListPaths(), std::vector<std::string>{"\\A.MP3"});
  EXPECT_EQ(Stayed(s), (decltype(Stayed(s)){{"\\A.MP3", StayReason::NotReached}}));
}

TEST_F(ExportRunTest, UnwritableEsrEndsTheRunAfterCleaningUp) {
  Songs({{"\\A.MP3", "A.MP3"}, {"\\B.MP3", "B.MP3"}});
  tmp_.Write("file", "x");
  ui_.esrName = tmp_ / "file" / "out.ESR";  // below a file: cannot be made
  try {
    Run(Options(CopyMode::Flat, dest(), true, true, true));
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to write to " + ui_.esrName->string() + ": на месте папки файл");
  }
  EXPECT_FALSE(ui_.shown);
  ASSERT_FALSE(ui_.refreshes.empty());
  EXPECT_EQ(ListPaths(), (std::vector<std::string>{"\\A.MP3", "\\B.MP3"}));
  // The first song was copied; its tag, due after its keys, was not written.
  EXPECT_EQ(ReadAll(dest() / "A.MP3"), ReadAll(music() / "A.MP3"));
  EXPECT_FALSE(fs::exists(dest() / "B.MP3"));
}

TEST_F(ExportRunTest, RefusedSongPathsTouchNothingOutside) {
  Songs({{"\\..\\OUT.MP3", ""}, {"\\C:\\X.MP3", ""}});
  tmp_.Write("base/OUT.MP3", "outside");
  ExportSummary s = Run(Options(CopyMode::Tree, dest(), false, true, true));
  EXPECT_EQ(Stayed(s), (decltype(Stayed(s)){{"\\..\\OUT.MP3", StayReason::NotCopied},
                                            {"\\C:\\X.MP3", StayReason::NotCopied}}));
  EXPECT_EQ(ReadAll(base_ / "OUT.MP3"), "outside");
  EXPECT_TRUE(fs::is_empty(dest()));
}

TEST_F(ExportRunTest, ListShownAtEachRefreshIsTheListOfTheStepOrder) {
  // Songs that stay and songs that leave, mixed; a refresh every few songs.
  std::vector<ListedSong> songs;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "\\S" + std::to_string(i) + ".MP3";
    songs.push_back({name, i % 3 == 0 ? "" : name.substr(1), i % 7 != 3});
  }
  Songs(songs);
  const std::vector<std::string> original = ListPaths();
  step_ = std::chrono::milliseconds(300);

  ExportSummary s = Run(Options(CopyMode::None, dest(), false, true, false));

  std::set<std::string> stays;
  for (const auto& song : s.stayed) stays.insert(song.item.Path.str());
  ASSERT_GT(ui_.refreshes.size(), 5u);
  for (std::size_t r = 0; r + 1 < ui_.refreshes.size(); ++r) {
    // The list as one-by-one removal leaves it before song number `handled` + 1.
    const auto handled = static_cast<std::size_t>(ui_.refreshedAt[r]);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < original.size(); ++i)
      if (i >= handled || stays.count(original[i])) expected.push_back(original[i]);
    EXPECT_EQ(ui_.refreshes[r], expected) << "refresh " << r;
  }
  EXPECT_EQ(s.handled, 40);
  EXPECT_EQ(s.tagged, 40 - static_cast<int>(stays.size()));
  EXPECT_EQ(ListPaths().size(), stays.size());
}

TEST_F(ExportRunTest, InPlaceRewritesShareFlushesAndAFailureKeepsOnlyItsSongs) {
  struct Case {
    const char* name;
    FileStepKind failing;
    std::size_t call;
    std::set<std::string> notTagged;  // of the songs whose tag could be written
  };
  const std::vector<Case> cases = {
      {"none", FileStepKind::Truncate, 1, {}},  // a step the run never takes
      {"third buffer write", FileStepKind::WriteBuffer, 3, {"\\E.MP3"}},
      {"second rename", FileStepKind::Rename, 2, {"\\C.MP3"}},
      // The first batch ends at the question; only its songs go untagged.
      {"first flush", FileStepKind::FlushFileSystem, 1, {"\\A.MP3", "\\C.MP3", "\\E.MP3"}},
  };
  const std::vector<std::string> taggable = {"\\A.MP3", "\\C.MP3", "\\E.MP3", "\\F.MP3"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base_);
    CreateSongBase(base_);
    list_.Clear();
    ui_ = ScriptedFrontEnd{};
    ui_.list = &list_;
    faults_ = test::FaultyFileOps();
    ops_ = RecordingFileOps(faults_);
    faults_.FailCall(c.failing, c.call);
    Songs({{"\\A.MP3", "A.MP3"},
           {"\\B.MP3", "B.MP3", false},
           {"\\C.MP3", "C.MP3"},
           {"\\D.WAV", "D.WAV"},
           {"\\E.MP3", "E.MP3"},
           {"\\G.MP3", ""},
           {"\\F.MP3", "F.MP3"}});
    std::map<std::string, std::string> before;
    for (const auto& path : taggable) before[path] = ReadAll(music() / path.substr(1));
    auto tagged = [&](const std::string& path) {
      TagInfo info;
      return ReadTagHeader(music() / path.substr(1), info) && info.HasMarker();
    };
    // When the question comes, the rewrites before it are done.
    std::set<std::string> taggedAtQuestion;
    ui_.onQuestion = [&] {
      for (const auto& path : taggable)
        if (tagged(path)) taggedAtQuestion.insert(path);
    };

    ExportSummary s = Run(Options(CopyMode::None, dest(), false, true, true));

    decltype(Stayed(s)) stayed = {{"\\B.MP3", StayReason::NotInTable},
                                  {"\\D.WAV", StayReason::NotTagged},
                                  {"\\G.MP3", StayReason::FileMissing}};
    for (const auto& path : c.notTagged) stayed.emplace_back(path, StayReason::NotTagged);
    std::sort(stayed.begin(), stayed.end());  // the list order (F, after G, never stays)
    EXPECT_EQ(Stayed(s), stayed);
    EXPECT_EQ(s.tagged, static_cast<int>(taggable.size() - c.notTagged.size()));
    std::vector<std::string> listed;
    for (const auto& [path, reason] : stayed) listed.push_back(path);
    EXPECT_EQ(ListPaths(), listed);
    std::set<std::string> expectedAtQuestion;
    for (const auto& path : taggable) {
      SCOPED_TRACE(path);
      const bool rewritten = !c.notTagged.count(path);
      EXPECT_EQ(tagged(path), rewritten);
      if (rewritten) {
        ExpectTaggedCopyOf(music() / path.substr(1), before[path]);
      } else {
        EXPECT_EQ(ReadAll(music() / path.substr(1)), before[path]);
      }
      if (rewritten && path != "\\F.MP3") expectedAtQuestion.insert(path);
    }
    EXPECT_EQ(taggedAtQuestion, expectedAtQuestion);
    // One flush before the question, one (of F alone) after it.
    EXPECT_EQ(ops_.CountOf(FileStepKind::FlushFileSystem) + ops_.CountOf(FileStepKind::Flush), 2u);
    for (const auto& e : fs::directory_iterator(music()))
      EXPECT_NE(e.path().string().back(), '~') << e.path();
  }
}

using test::Snapshot;

// Another program (an import replacing songs) puts a new file in place of a song while its tag is
// being rewritten: the song keeps the new audio and stays in the list with the reason, and the
// rewrite of the other songs goes on.
TEST_F(ExportRunTest, ASongReplacedWhileItsTagIsRewrittenKeepsTheNewFile) {
  class ReplacesA final : public RecordingFileOps {
   public:
    using RecordingFileOps::RecordingFileOps;
    fs::path replace;
    FileResult WriteBuffer(const fs::path& to, std::string_view prefix, const fs::path& from,
                           std::uint64_t skip) override {
      FileResult ok = RecordingFileOps::WriteBuffer(to, prefix, from, skip);
      if (from == replace) {
        test::WriteBytes(from.string() + ".new", "new audio");
        fs::rename(from.string() + ".new", from);
      }
      return ok;
    }
  };
  Songs({{"\\A.MP3", "A.MP3"}, {"\\B.MP3", "B.MP3"}});
  ReplacesA ops(RealFileOps());
  ops.replace = music() / "A.MP3";
  const ExportSummary s =
      RunExport(Options(CopyMode::None, dest(), false, true, true), places_, list_, ui_, ops);
  EXPECT_EQ(Stayed(s), (decltype(Stayed(s)){{"\\A.MP3", StayReason::Changed}}));
  EXPECT_EQ(s.tagged, 1);
  EXPECT_EQ(ReadAll(music() / "A.MP3"), "new audio");
  for (const auto& e : fs::directory_iterator(music()))
    EXPECT_NE(e.path().string().back(), '~') << e.path();
}

// A run killed while its tag buffers wait for their flush leaves them beside the songs; undoing
// it removes them, and so does the next run in their folder. A file of the user's whose name only
// looks like a buffer's ("name~") is never touched.
TEST_F(ExportRunTest, BuffersOfAKilledRunGoOnUndoAndOnTheNextRunButTheUsersOwnStay) {
  // Dies where a kill hurts most: every buffer written, none flushed or renamed.
  class DiesAtFlush final : public RecordingFileOps {
   public:
    using RecordingFileOps::RecordingFileOps;
    FileResult FlushFileSystem(const fs::path&) override { ::_exit(0); }
    FileResult Flush(const fs::path&) override { ::_exit(0); }
  };
  Songs({{"\\A.MP3", "A.MP3"}, {"\\SUB\\B.MP3", "SUB/B.MP3"}, {"\\C.MP3", "C.MP3"}});
  const fs::path own = tmp_.Write("base/Music/SUB/B.MP3~", "the user's own file");
  const auto original = test::Snapshot(music());
  auto names = [](const std::map<fs::path, std::string>& files) {
    std::set<fs::path> out;
    for (const auto& [file, bytes] : files) out.insert(file);
    return out;
  };
  for (const bool undo : {true, false}) {
    SCOPED_TRACE(undo ? "undone" : "run again");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      DiesAtFlush dying(RealFileOps());
      RunExport(Options(CopyMode::None, dest(), false, true, true), places_, list_, ui_, dying);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "killed at the flush";
    EXPECT_EQ(test::Snapshot(music()).size(), original.size() + 3) << "a buffer for each song";

    if (undo) {
      UndoRun(base_, ListRuns(base_).at(0).id, {});
      EXPECT_EQ(names(test::Snapshot(music())), names(original));
      EXPECT_TRUE(test::Snapshot(music()) == original) << "every song as it was";
    } else {
      const ExportSummary s = Run(Options(CopyMode::None, dest(), false, true, true));
      EXPECT_EQ(s.tagged, 3);
      EXPECT_EQ(names(test::Snapshot(music())), names(original));
    }
    EXPECT_EQ(ReadAll(own), "the user's own file");
  }
}

TEST_F(ExportRunTest, AnEsrNameThatWouldDestroyAnotherFileIsRefusedBeforeAnyChange) {
  Songs({{"\\A.MP3", "A.MP3"}});
  tmp_.Write("dest/notes.txt", "keep");
  fs::create_symlink(places_.songTablePath, dest() / "table.esr");
  struct Case {
    fs::path name;
    std::string refusal;  // the start of the message
  };
  const Case cases[] = {
      {places_.songTablePath, "Файл обмена не может заменить таблицу песен"},
      {dest() / "table.esr", "Файл обмена не может заменить таблицу песен"},
      {music() / "A.MP3", "Файл обмена не может лежать в папке с музыкой"},
      {music() / "new.esr", "Файл обмена не может лежать в папке с музыкой"},
      {dest() / "notes.txt", "Файл " + (dest() / "notes.txt").string() + " не является"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = Snapshot(tmp_.path());
    ui_.esrName = c.name;
    ExportSummary s = Run(Options(CopyMode::Tree, dest(), true, true, true));
    EXPECT_EQ(s.end, RunEnd::EsrRefused);
    ASSERT_FALSE(ui_.errors.empty());
    EXPECT_TRUE(ui_.errors.back().starts_with(c.refusal)) << ui_.errors.back();
    EXPECT_EQ(Snapshot(tmp_.path()), before);
    EXPECT_EQ(ListPaths(), std::vector<std::string>{"\\A.MP3"});
  }
}

TEST_F(ExportRunTest, LinksLeadingOutOfTheDestinationOrTheMusicFolderAreNotWrittenThrough) {
  Songs({{"\\ROCK\\A.MP3", ""}});
  tmp_.Write("elsewhere/A.MP3", MakeSilentMp3(7));
  fs::create_directories(tmp_ / "outside");
  fs::create_directory(music());
  fs::create_symlink(tmp_ / "elsewhere", music() / "ROCK");
  fs::create_symlink(tmp_ / "outside", dest() / "ROCK");
  // The music folder's link is read through for a copy, but neither a copy goes through the
  // destination's link nor a tag is rewritten through the music folder's.
  for (CopyMode mode : {CopyMode::Tree, CopyMode::None}) {
    SCOPED_TRACE(static_cast<int>(mode));
    auto elsewhere = Snapshot(tmp_ / "elsewhere");
    ExportSummary s = Run(Options(mode, dest(), false, false, true));
    EXPECT_EQ(Stayed(s), (decltype(Stayed(s)){{"\\ROCK\\A.MP3", StayReason::NotCopied}}));
    EXPECT_EQ(Snapshot(tmp_ / "elsewhere"), elsewhere);
    EXPECT_TRUE(fs::is_empty(tmp_ / "outside"));
  }
}

TEST_F(ExportRunTest, ATableMissingAColumnStopsTheRunBeforeTheOldEsrFileGoes) {
  Songs({{"\\A.MP3", "A.MP3"}});
  {
    SQLite::Database db(places_.songTablePath.string(), SQLite::OPEN_READWRITE);
    db.exec("ALTER TABLE BaseSong DROP COLUMN FMood");
  }
  ui_.esrName = tmp_.Write("dest/old.esr", "old");
  EXPECT_THROW(Run(Options(CopyMode::Tree, dest(), true, false, false)), std::runtime_error);
  EXPECT_EQ(ReadAll(dest() / "old.esr"), "old");
  EXPECT_FALSE(fs::exists(dest() / "A.MP3"));
}

// Before anything is written: the songs the run will skip are found, and a destination that is
// full or cannot be written stops the run with the list untouched and no ESR file.
TEST_F(ExportRunTest, ChecksBeforeTheRunListSkipsAndStopForSpaceOrRights) {
  Songs({{"\\ROCK\\A.MP3", "ROCK/A.MP3"},
         {"\\POP\\A.MP3", "POP/A.MP3"},  // the same name in flat mode
         {"\\GONE.MP3", ""},
         {"\\..\\OUT.MP3", ""},
         {"\\NOT\\LISTED.MP3", "", false}});
  tmp_.Write("dest/old.ESR", "old");
  const ExportOptions options = Options(CopyMode::Flat, dest(), true, false, true);
  ui_.esrName = dest() / "old.ESR";

  struct Case {
    const char* name;
    std::uintmax_t free;
    bool denied;
    std::string error;  // "" for a run that goes on
  };
  const std::uintmax_t size = MakeSilentMp3(1).size();
  const Case cases[] = {
      {"too little space", size - 1, false, "Недостаточно места в папке " + dest().string()},
      {"destination not writable", size * 10, true, "Нет права записи в папку " + dest().string()},
      {"enough", size, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    faults_ = test::FaultyFileOps();
    ops_ = RecordingFileOps(faults_);
    faults_.SetFreeSpace(c.free);
    if (c.denied) faults_.DenyWriting(dest());
    ui_.errors.clear();
    ExportSummary s = Run(options);
    auto paths = [](const std::vector<PreflightSong>& songs) {
      std::vector<std::string> out;
      for (const auto& song : songs) out.push_back(song.path);
      return out;
    };
    EXPECT_EQ(s.preflight.bytesToCopy, size);
    EXPECT_EQ(paths(s.preflight.missing), std::vector<std::string>{"\\GONE.MP3"});
    EXPECT_EQ(paths(s.preflight.clashes), std::vector<std::string>{"\\POP\\A.MP3"});
    EXPECT_EQ(paths(s.preflight.unsafe), std::vector<std::string>{"\\..\\OUT.MP3"});
    if (c.error.empty()) {
      EXPECT_EQ(s.end, RunEnd::Done);
      EXPECT_EQ(s.copied, 1);
      continue;
    }
    EXPECT_EQ(s.end, RunEnd::Stopped);
    ASSERT_EQ(ui_.errors.size(), 1u);
    EXPECT_TRUE(ui_.errors[0].starts_with(c.error)) << ui_.errors[0];
    EXPECT_EQ(ops_.steps().size(), 0u);
    EXPECT_EQ(ReadAll(dest() / "old.ESR"), "old");
    EXPECT_EQ(list_.size(), 5u);
  }
}

}  // namespace
}  // namespace kvx
