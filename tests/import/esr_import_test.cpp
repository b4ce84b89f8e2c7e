/*
 * Tests for ImportFromEsr, which reads an ESR file's song records into the base's song table and
 * brings each song's audio from the import folder into the music folder, by copy or by move. Each
 * run reports to a recording front end (messages and gauge positions) and returns an ImportReport
 * with a status and per-song actions and file steps. The cases cover refusing bad counts before
 * the table opens, the three replace policies, path spellings and paths that escape the music
 * folder, and failed copies or table writes midway. They also cover checks for space and write
 * rights before anything is written, dry runs that only read, and streamed reports where moved
 * sources are deleted only after their rows are committed.
 */
#include "import/esr_import.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/sqlite_song_table.h"
#include "common/date_time.h"
#include "fileops/recording_file_ops.h"
#include "import/import_fixture.h"
#include "import/mp3_import.h"
#include "journal/base_identity.h"
#include "journal/run_journal.h"
#include "support/faulty_file_ops.h"

namespace kvx::test {
namespace {

using EsrImportTest = ImportFixture;

// The real table, except that its `failingPost`-th Post throws the engine's kind of error.
class PostFails final : public SongTable {
 public:
  // Forwards every call to the wrapped table except Post. The failingPost-th Post throws before
  // forwarding, so that row never reaches the table: with 3, the first two Posts store and the
  // third throws.
  PostFails(std::unique_ptr<SongTable> table, int failingPost)
      : table_(std::move(table)), left_(failingPost) {}
  std::vector<std::string> SelectRoots(RootField f) override { return table_->SelectRoots(f); }
  void SelectSongs(RootField f, const std::string* root,
                   const std::function<void(const SongListRow&)>& each) override {
    table_->SelectSongs(f, root, each);
  }
  bool First() override { return table_->First(); }
  bool Locate(std::string_view path) override { return table_->Locate(path); }
  bool Next() override { return table_->Next(); }
  std::int64_t RowCount() override { return table_->RowCount(); }
  void RequireColumn(std::string_view c) override { table_->RequireColumn(c); }
  std::string AsText(std::string_view c) override { return table_->AsText(c); }
  double AsDateTime(std::string_view c) override { return table_->AsDateTime(c); }
  std::int32_t AsInteger(std::string_view c) override { return table_->AsInteger(c); }
  bool AsBoolean(std::string_view c) override { return table_->AsBoolean(c); }
  void Append() override { table_->Append(); }
  void Edit() override { table_->Edit(); }
  void SetText(std::string_view c, std::string_view v) override { table_->SetText(c, v); }
  void SetDateTime(std::string_view c, double v) override { table_->SetDateTime(c, v); }
  void SetInteger(std::string_view c, std::int32_t v) override { table_->SetInteger(c, v); }
  void SetBoolean(std::string_view c, bool v) override { table_->SetBoolean(c, v); }
  void Post() override {
    if (--left_ == 0) throw std::runtime_error("disk I/O error");
    table_->Post();
  }
  StoredValue AsStored(std::string_view c) override { return table_->AsStored(c); }
  void SetStored(std::string_view c, const StoredValue& v) override { table_->SetStored(c, v); }
  void Delete() override { table_->Delete(); }
  void BeginTransaction() override { table_->BeginTransaction(); }
  void CommitTransaction() override { table_->CommitTransaction(); }
  void BeginDryTransaction() override { table_->BeginDryTransaction(); }
  void RollbackTransaction() override { table_->RollbackTransaction(); }
  SongTableInfo Info() override { return table_->Info(); }

 private:
  std::unique_ptr<SongTable> table_;
  // Counts down once per Post, and the call that brings it to zero throws.
  int left_;
};

// Per-song actions in report order, so that whole runs can be compared in one check.
std::vector<SongAction> Actions(const ImportReport& r) {
  std::vector<SongAction> out;
  for (const auto& s : r.songs) out.push_back(s.action);
  return out;
}

// With source form -1 the records become rows while the music folder stays empty. The gauge goes
// to the record count (3), steps 0..3 once per song, returns to 0 and is hidden at the end. Each
// added row gets today's date as DateAdd.
TEST_F(EsrImportTest, WithoutFilesAddsEveryRowWithTodaysDate) {
  TSongData a = SampleSong("\\ROCK\\A.MP3", "A", 1), b = SampleSong("\\B.MP3", "B", 2),
            c = SampleSong("\\POP\\C.MP3", "C", 3);
  WriteEsr(in / "x.esr", {{1, a}, {2, b}, {3, c}}, -1, 3);

  ImportReport r = ImportFromEsr(base, in, "x.esr", {}, front);

  EXPECT_EQ(r.status, RunEnd::Done);
  EXPECT_EQ(front.shown, std::vector<std::string>{"info: Импорт 3 файлов из 3 выполнен!"});
  EXPECT_EQ(front.gaugeMaximum, 3);
  EXPECT_EQ(front.positions, (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_FALSE(front.gaugeShown);
  EXPECT_EQ(Actions(r), (std::vector<SongAction>(3, SongAction::Added)));
  EXPECT_TRUE(fs::is_empty(base.musicPath));
  for (TSongData want : {a, b, c}) {
    want.DateAdd = TodayDate();
    ASSERT_TRUE(Row(want.Path));
    EXPECT_TRUE(SameSong(*Row(want.Path), want));
  }
}

// The table path points into a missing folder, so opening it would throw. A Refused status
// therefore shows that a zero or negative count is rejected before the table is opened. The gauge
// maximum stays -1 because no gauge was set up.
TEST_F(EsrImportTest, RefusesAFileWithoutSongsBeforeOpeningTheTable) {
  base.songTablePath = tmp / "no such base" / "BaseSong.db";  // opening it would throw
  for (std::int32_t count : {0, -5}) {
    front.shown.clear();
    WriteEsr(in / "x.esr", {{1, SampleSong("\\A.MP3", "A")}}, -1, count);
    ImportReport r = ImportFromEsr(base, in, "x.esr", {}, front);
    EXPECT_EQ(r.status, RunEnd::Refused);
    EXPECT_EQ(front.shown, std::vector<std::string>{"error: Файл поврежден или пуст"});
    EXPECT_EQ(front.gaugeMaximum, -1);
  }
  // Nothing picked, or a file gone: nothing at all.
  front.shown.clear();
  // No file name, or a name that does not exist, ends the run as NotRun without any message.
  EXPECT_EQ(ImportFromEsr(base, in, "", {}, front).status, RunEnd::NotRun);
  EXPECT_EQ(ImportFromEsr(base, in, "gone.esr", {}, front).status, RunEnd::NotRun);
  EXPECT_TRUE(front.shown.empty());
}

// The message counts imported songs against the header count (2 of 5), not against the three
// records. The untitled record keeps its own number 2, is skipped with NoTitle and gets no row.
TEST_F(EsrImportTest, CountsSongsWithPathAndTitleOutOfCount) {
  TSongData noTitle = SampleSong("\\B.MP3", "");
  WriteEsr(in / "x.esr",
           {{1, SampleSong("\\A.MP3", "A")}, {2, noTitle}, {4, SampleSong("\\D.MP3", "D")}}, -1, 5);

  ImportReport r = ImportFromEsr(base, in, "x.esr", {}, front);

  EXPECT_EQ(front.shown, std::vector<std::string>{"info: Импорт 2 файлов из 5 выполнен!"});
  ASSERT_EQ(r.songs.size(), 3u);
  EXPECT_EQ(r.songs[1].number, 2);
  EXPECT_EQ(r.songs[1].readFailure, ReadFailure::NoTitle);
  EXPECT_EQ(r.songs[1].action, SongAction::Skipped);
  EXPECT_EQ(RowCount(), 2);
  EXPECT_FALSE(Row("\\B.MP3"));
}

// The header claims 2000000000 songs but only one record follows. The run ends once the records
// run out and the gauge steps just 0, 1, 0, yet the message and r.count still give the claimed
// count.
TEST_F(EsrImportTest, AForgedCountFinishesAtOnceAndIsStillNamed) {
  WriteEsr(in / "x.esr", {{1, SampleSong("\\A.MP3", "A")}}, -1, 2000000000);
  ImportReport r = ImportFromEsr(base, in, "x.esr", {}, front);
  EXPECT_EQ(front.shown, std::vector<std::string>{"info: Импорт 1 файлов из 2000000000 выполнен!"});
  EXPECT_EQ(r.count, 2000000000);
  EXPECT_EQ(front.positions, (std::vector<int>{0, 1, 0}));
}

// Song 1 has a row and a file, song 2 a row but no file, song 3 neither. Policy 0 leaves rows as
// they are, 1 rewrites them but keeps an existing file, and 2 rewrites both. A missing file is
// always copied in, under every policy. The base is rebuilt for each policy so the runs do not
// affect each other.
TEST_F(EsrImportTest, PolicyDecidesAboutPresentRowsAndFiles) {
  // Song 1: row and file present. Song 2: row present, file missing. Song 3: neither.
  TSongData old1 = SampleSong("\\ROCK\\ONE.MP3", "Old one", 4),
            old2 = SampleSong("\\ROCK\\TWO.MP3", "Old two", 6);
  old1.DateAdd = old2.DateAdd = EncodeDateTime(2001, 2, 3);
  TSongData new1 = SampleSong(old1.Path, "New one", 1), new2 = SampleSong(old2.Path, "New two", 3),
            new3 = SampleSong("\\POP\\THREE.MP3", "Three", 5);
  for (int policy : {0, 1, 2}) {
    SCOPED_TRACE(policy);
    fs::remove_all(tmp / "base");
    CreateSongBase(tmp / "base");
    AddRow(old1);
    AddRow(old2);
    tmp.Write("base/Music/ROCK/ONE.MP3", "old audio");
    for (const char* f : {"ONE.MP3", "TWO.MP3", "THREE.MP3"})
      tmp.Write(fs::path("in") / f, std::string("new ") + f);
    WriteEsr(in / "x.esr", {{1, new1}, {2, new2}, {3, new3}}, 0, 3);
    front.shown.clear();

    // The first option is false here and true in the move tests. A file under the music folder
    // that is absent from the import folder keeps its content, so the file side is read from the
    // music folder.
    ImportReport r = ImportFromEsr(base, in, "x.esr", {false, ReplacePolicyOf(policy)}, front);

    EXPECT_EQ(front.shown, std::vector<std::string>{"info: Импорт 3 файлов из 3 выполнен!"});
    SongAction onRow = policy == 0 ? SongAction::Left : SongAction::Rewritten;
    EXPECT_EQ(Actions(r), (std::vector<SongAction>{onRow, onRow, SongAction::Added}));
    EXPECT_EQ(ReadAll(Music("ROCK/ONE.MP3")), policy == 2 ? "new ONE.MP3" : "old audio");
    EXPECT_EQ(ReadAll(Music("ROCK/TWO.MP3")), "new TWO.MP3");
    EXPECT_EQ(ReadAll(Music("POP/THREE.MP3")), "new THREE.MP3");
    // A rewritten row keeps the date it was first added on.
    TSongData want1 = policy == 0 ? old1 : new1, want2 = policy == 0 ? old2 : new2;
    want1.DateAdd = want2.DateAdd = old1.DateAdd;
    new3.DateAdd = TodayDate();
    for (const TSongData* want : {&want1, &want2, &new3}) {
      auto row = Row(want->Path);
      ASSERT_TRUE(row);
      EXPECT_TRUE(SameSong(*row, *want));
    }
    EXPECT_EQ(RowCount(), 3);
  }
}

// Form 0 finds the source by bare file name at the top of the import folder, and form 1 by the
// record's path below it. A move removes the source once the file is in place.
TEST_F(EsrImportTest, MoveTakesFilesFromTheImportFolderBySourceForm) {
  TSongData a = SampleSong("\\ROCK\\SONG.MP3", "Song");
  for (int form : {0, 1}) {
    SCOPED_TRACE(form);
    fs::remove_all(base.musicPath);
    fs::path source = tmp.Write(form == 0 ? "in/SONG.MP3" : "in/ROCK/SONG.MP3", "audio");
    WriteEsr(in / "x.esr", {{1, a}}, form, 1);

    ImportReport r =
        ImportFromEsr(base, in, "x.esr", {true, ReplacePolicy::KeepFileRewriteRow}, front);

    ASSERT_EQ(r.songs.size(), 1u);
    EXPECT_EQ(r.songs[0].fileStep.step, CopyOutcome::Copied);
    EXPECT_TRUE(r.songs[0].fileStep.sourceRemoved);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(ReadAll(Music("ROCK/SONG.MP3")), "audio");
  }
}

// Forward slashes, a missing leading backslash and lowercase are all stored as the table form:
// uppercase, backslash-separated, with a leading backslash. Each source file's content is its
// stored path, so reading the music file back shows which source landed where.
TEST_F(EsrImportTest, PathsOfAnotherSpellingFindTheirFileAndAreStoredInTheTableForm) {
  struct Case {
    const char* esrPath;
    int form;
    const char* source;  // below the import folder
    const char* stored;  // the row's FPath, and the file below the music folder
  } cases[] = {
      {"\\ROCK/SLASH.MP3", 0, "SLASH.MP3", "\\ROCK\\SLASH.MP3"},
      {"/ETC/X.MP3", 1, "ETC/X.MP3", "\\ETC\\X.MP3"},
      {"pop/y.mp3", 0, "Y.MP3", "\\POP\\Y.MP3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.esrPath);
    tmp.Write(fs::path("in") / c.source, c.stored);
    WriteEsr(in / "x.esr", {{1, SampleSong(c.esrPath, "Song")}}, c.form, 1);

    ImportReport r = ImportFromEsr(base, in, "x.esr", {}, front);

    ASSERT_EQ(r.songs.size(), 1u);
    EXPECT_EQ(r.songs[0].fileStep.step, CopyOutcome::Copied);
    EXPECT_EQ(r.songs[0].path, c.stored);
    ASSERT_TRUE(Row(c.stored));
    EXPECT_EQ(Row(c.stored)->Title, "Song");
    std::string file = c.stored;
    std::replace(file.begin(), file.end(), '\\', '/');
    EXPECT_EQ(ReadAll(Music(file.substr(1))), c.stored);
  }
}

// The faults make song A's move fail to link and then fail to copy with EROFS, which the detail
// text reports as a read-only disk. A gets no row and keeps its source, while B is moved and
// stored, so the message says 1 of 2.
TEST_F(EsrImportTest, ASongWhoseCopyFailsIsNeitherCountedNorStored) {
  tmp.Write("in/A.MP3", "a");
  tmp.Write("in/B.MP3", "b");
  WriteEsr(in / "x.esr", {{1, SampleSong("\\A.MP3", "A")}, {2, SampleSong("\\B.MP3", "B")}}, 0, 2);
  FaultyFileOps ops;
  ops.FailCall(FileStepKind::CopyFile, 1, EROFS);
  ops.FailCall(FileStepKind::LinkFile, 1);  // a move links where it can

  ImportReport r =
      ImportFromEsr(base, in, "x.esr", {true, ReplacePolicy::KeepFileAndRow}, front, ops);

  EXPECT_EQ(front.shown, std::vector<std::string>{"info: Импорт 1 файлов из 2 выполнен!"});
  EXPECT_EQ(r.songs[0].fileStep.step, CopyOutcome::CopyFailed);
  EXPECT_EQ(SongDetailText(r.songs[0]),
            "не удалось скопировать файл: диск доступен только для чтения");
  EXPECT_FALSE(Row("\\A.MP3"));
  EXPECT_TRUE(fs::exists(in / "A.MP3"));
  EXPECT_TRUE(Row("\\B.MP3"));
  EXPECT_FALSE(fs::exists(in / "B.MP3"));
}

// The table is swapped for one whose third Post throws, so the error hits song C after A and B are
// stored. The error must reach the caller unchanged.
TEST_F(EsrImportTest, ATableErrorMidwayKeepsTheRowsStoredBeforeItAndReachesTheCaller) {
  std::vector<std::pair<int, TSongData>> songs;
  for (const char* name : {"A", "B", "C", "D"}) {
    tmp.Write(fs::path("in") / (std::string(name) + ".MP3"), name);
    songs.push_back(
        {static_cast<int>(songs.size() + 1), SampleSong("\\" + std::string(name) + ".MP3", name)});
  }
  WriteEsr(in / "x.esr", songs, 0, 4);
  base.openTable = [](const fs::path& p) {
    return std::make_unique<PostFails>(OpenSongTable(p), 3);
  };

  try {
    ImportFromEsr(base, in, "x.esr", {true, ReplacePolicy::KeepFileAndRow}, front);
    ADD_FAILURE() << "the table's error was swallowed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk I/O error");
  }

  // The front end is left clean: the gauge is hidden and no success message is shown.
  EXPECT_FALSE(front.gaugeShown);
  EXPECT_TRUE(front.shown.empty());  // no closing message claims success
  // A and B were stored and committed: their rows and files stay, their sources are moved away.
  // C's row failed: its file is taken back and its source stays; D was never reached.
  struct Want {
    const char* name;
    bool row;
    bool inMusic;
    bool sourceStays;
  };
  for (const Want& w : {Want{"A", true, true, false}, Want{"B", true, true, false},
                        Want{"C", false, false, true}, Want{"D", false, false, true}}) {
    SCOPED_TRACE(w.name);
    const std::string file = std::string(w.name) + ".MP3";
    EXPECT_EQ(Row("\\" + file).has_value(), w.row);
    EXPECT_EQ(fs::exists(Music(file)), w.inMusic);
    EXPECT_EQ(fs::exists(in / file), w.sourceStays);
  }
}

// FMood is dropped from the table, and the block closes that connection before the run starts. The
// run must throw an error naming the missing field, and a snapshot of the whole temp tree shows
// that no file was touched first.
TEST_F(EsrImportTest, ATableMissingAColumnStopsTheRunBeforeAnyFileIsTouched) {
  {
    SQLite::Database db(base.songTablePath.string(), SQLite::OPEN_READWRITE);
    db.exec("ALTER TABLE BaseSong DROP COLUMN FMood");
  }
  tmp.Write("in/A.MP3", "a");
  WriteEsr(in / "x.esr", {{1, SampleSong("\\A.MP3", "A")}}, 0, 1);
  auto before = Snapshot(tmp.path());
  try {
    ImportFromEsr(base, in, "x.esr", {true, ReplacePolicy::ReplaceFileAndRow}, front);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("нет поля FMood"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Snapshot(tmp.path()), before);
}

// 300 moved songs are reported one at a time through the callback instead of being kept in
// r.songs. At each call the row must already be readable and the source already removed.
TEST_F(EsrImportTest, MovedSourcesGoOnlyAfterTheirRowsAreCommitted) {
  std::vector<std::pair<int, TSongData>> songs;
  for (int i = 1; i <= 300; ++i) {
    std::string name = "S" + std::to_string(i) + ".MP3";
    tmp.Write(fs::path("in") / name, name);
    songs.emplace_back(i, SampleSong("\\" + name, name, i));
  }
  WriteEsr(in / "x.esr", songs, 0, 300);
  RecordingFileOps ops(RealFileOps());
  std::vector<std::string> onSong;
  ImportOptions options{true, ReplacePolicy::KeepFileAndRow, [&](const SongReport& s) {
                          // Handed over once committed: the row is there and the source gone.
                          EXPECT_TRUE(Row(s.path)) << s.path;
                          EXPECT_TRUE(s.fileStep.sourceRemoved);
                          onSong.push_back(s.path);
                        }};

  ImportReport r = ImportFromEsr(base, in, "x.esr", options, front, ops);

  EXPECT_EQ(r.imported, 300);
  EXPECT_TRUE(r.songs.empty());  // streamed, not held
  ASSERT_EQ(onSong.size(), 300u);
  EXPECT_EQ(onSong.front(), "\\S1.MP3");
  // Each source is deleted only after a flush that followed its link, and in more than one
  // batch.
  std::map<fs::path, std::size_t> linkedAt;
  std::size_t lastFlush = 0, flushes = 0;
  for (std::size_t k = 0; k < ops.steps().size(); ++k) {
    const FileStep& step = ops.steps()[k];
    if (step.kind == FileStepKind::LinkFile) linkedAt[step.source] = k;
    // A delete counts as committed only if some flush comes after that source's link. At least two
    // flushes show that the songs were committed in more than one batch.
    if (step.kind == FileStepKind::FlushFileSystem) lastFlush = k, ++flushes;
    if (step.kind == FileStepKind::Remove) {
      ASSERT_TRUE(linkedAt.contains(step.path)) << step.path;
      EXPECT_GT(lastFlush, linkedAt[step.path]) << step.path;
    }
  }
  EXPECT_GE(flushes, 2u);
}

// When the ESR file lies in the music folder itself, every file is already in place: each song
// reports SameFile, rows are stored and the folder's snapshot does not change.
TEST_F(EsrImportTest, AnEsrFileInTheMusicFolderStoresItsSongsAndMovesNothing) {
  tmp.Write("base/Music/ROCK/A.MP3", "a");
  tmp.Write("base/Music/B.MP3", "b");
  WriteEsr(base.musicPath / "x.esr",
           {{1, SampleSong("\\ROCK\\A.MP3", "A")}, {2, SampleSong("\\B.MP3", "B")}}, 1, 2);
  auto before = Snapshot(base.musicPath);

  ImportReport r =
      ImportFromEsr(base, base.musicPath, "x.esr", {true, ReplacePolicy::ReplaceFileAndRow}, front);

  EXPECT_EQ(r.imported, 2);
  for (const auto& s : r.songs) EXPECT_EQ(s.fileStep.step, CopyOutcome::SameFile);
  EXPECT_EQ(Snapshot(base.musicPath), before);
  EXPECT_EQ(RowCount(), 2);
}

// Parent steps, a drive letter and a "." component are all rejected as UnsafePath under every
// source form, so only GOOD is imported (1 of 6).
TEST_F(EsrImportTest, PathsReachingOutOfTheMusicFolderAreSkippedAndChangeNothing) {
  // Files an export could have placed for the forged paths, and files they aim at.
  tmp.Write("in/EVIL.MP3", "evil");
  tmp.Write("in/X/EVIL.MP3", "evil");
  tmp.Write("victim.mp3", "victim");
  tmp.Write("base/victim.mp3", "victim");
  TSongData good = SampleSong("\\GOOD.MP3", "Good");
  tmp.Write("in/GOOD.MP3", "good");
  for (int form : {-1, 0, 1}) {
    SCOPED_TRACE(form);
    fs::remove_all(tmp / "base");
    CreateSongBase(tmp / "base");
    tmp.Write("base/victim.mp3", "victim");
    auto outside = Snapshot(tmp.path());
    WriteEsr(in / "x.esr",
             {{1, SampleSong("\\..\\victim.mp3", "A")},
              {2, SampleSong("\\..\\..\\victim.mp3", "B")},
              {3, SampleSong("\\X\\..\\..\\EVIL.MP3", "C")},
              {4, SampleSong("C:\\victim.mp3", "D")},
              {5, SampleSong("\\X\\.\\EVIL.MP3", "E")},
              {6, good}},
             form, 6);
    front.shown.clear();

    ImportReport r =
        ImportFromEsr(base, in, "x.esr", {false, ReplacePolicy::ReplaceFileAndRow}, front);

    EXPECT_EQ(front.shown, std::vector<std::string>{"info: Импорт 1 файлов из 6 выполнен!"});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.songs[i].fileStep.step, CopyOutcome::UnsafePath);
    EXPECT_EQ(RowCount(), 1);
    // Outside the music folder nothing changed but the song table, the run's journal, the base's
    // identity and the ESR file itself.
    auto after = Snapshot(tmp.path());
    // The erase drops everything inside the music folder plus the files the run may change (the
    // table and its BaseSong* companions, the ESR file, the run journal folder and the identity
    // file). What remains outside must be unchanged.
    for (auto* files : {&outside, &after}) {
      std::erase_if(*files, [&](const auto& f) {
        auto rel = f.first.lexically_relative(base.musicPath).string();
        return rel.rfind("..", 0) != 0 || f.first == base.songTablePath ||
               f.first.filename() == "x.esr" ||
               f.first.string().starts_with(RunsFolderOf(tmp / "base").string()) ||
               f.first.filename() == kBaseIdentityFileName ||
               f.first.filename().string().rfind("BaseSong", 0) == 0;
      });
    }
    EXPECT_EQ(after, outside);
  }
}

// The song-by-song outcome a report shows.
std::vector<std::string> Outcomes(const ImportReport& r) {
  std::vector<std::string> out;
  for (const SongReport& s : r.songs)
    out.push_back(s.path + " " + SongActionKey(s.action) + " " + SongDetailKey(s));
  return out;
}

TEST_F(EsrImportTest, ADryRunReportsWhatTheRealRunDoesAndWritesNothing) {
  // Song 2 has song 1's path: it meets the row and the second name of the file that song 1
  // brought in, whose source is gone by the time song 2's would be deleted; song 3 replaces a
  // file and a row already there.
  tmp.Write("in/A.MP3", "a");
  tmp.Write("in/SUB/B.MP3", "new b");
  tmp.Write("base/Music/SUB/B.MP3", "old b");
  AddRow(SampleSong("\\SUB\\B.MP3", "Old"));
  WriteEsr(in / "x.esr",
           {{1, SampleSong("\\A.MP3", "A")},
            {2, SampleSong("\\A.MP3", "A again", 2)},
            {3, SampleSong("\\SUB\\B.MP3", "B")},
            {4, SampleSong("\\GONE.MP3", "Gone")}},
           1, 4);
  // The dry run must leave the temp tree exactly as it was, and then the real run, with the same
  // options, must change it.
  const auto before = Snapshot(tmp.path());
  ImportOptions options{true, ReplacePolicy::ReplaceFileAndRow};
  options.dryRun = true;
  ImportReport dry = ImportFromEsr(base, in, "x.esr", options, front);
  EXPECT_EQ(Snapshot(tmp.path()), before);

  options.dryRun = false;
  ImportReport real = ImportFromEsr(base, in, "x.esr", options, front);
  EXPECT_NE(Snapshot(tmp.path()), before);
  EXPECT_EQ(Outcomes(dry), Outcomes(real));
  EXPECT_EQ(Outcomes(real),
            (std::vector<std::string>{"\\A.MP3 added moved", "\\A.MP3 rewritten copied",
                                      "\\SUB\\B.MP3 rewritten replaced-moved",
                                      "\\GONE.MP3 skipped source-missing"}));
  EXPECT_EQ(dry.message, real.message);
  EXPECT_EQ(front.shown, std::vector<std::string>(2, "info: " + real.message));
}

// A dry run only reads the song table: the base folder does not change even for a moment, and
// another program writes the table while the dry run goes on, without waiting for it.
TEST_F(EsrImportTest, ADryRunOnlyReadsTheSongTable) {
  // A front end that also calls onProgress on every gauge position, so a test can act in the
  // middle of a run.
  struct Hooked : RecordingFrontEnd {
    void ProgressSet(int position) override {
      RecordingFrontEnd::ProgressSet(position);
      if (onProgress) onProgress(position);
    }
    std::function<void(int)> onProgress;
  };
  AddRow(SampleSong("\\A.MP3", "Old A"));
  std::vector<std::pair<int, TSongData>> songs;
  for (int n = 1; n <= 4; ++n)
    songs.push_back(
        {n, SampleSong(n == 1 ? "\\A.MP3" : "\\S" + std::to_string(n) + ".MP3", "New", n)});
  WriteEsr(in / "x.esr", songs, -1, 4);
  const fs::path folder = tmp / "base";
  // Making or removing an entry in a folder updates the folder's modification time. An unchanged
  // time, with nanoseconds, therefore shows that nothing was created or deleted there, even for a
  // moment.
  auto modified = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(folder.c_str(), &st), 0);
    return std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  for (int policy : {0, 1, 2}) {
    SCOPED_TRACE(policy);
    ImportOptions options{false, ReplacePolicyOf(policy)};
    options.dryRun = true;
    // Both times are set to a fixed past value first, so any change made during the run shows up
    // against it.
    const timespec past[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), past, 0), 0);
    const auto before = Snapshot(tmp.path());
    const auto folderTime = modified();
    Hooked quiet;
    ImportFromEsr(base, in, "x.esr", options, quiet);
    EXPECT_EQ(modified(), folderTime) << "nothing was made or removed in the base folder";
    EXPECT_EQ(Snapshot(tmp.path()), before);

    Hooked writing;
    bool written = false;
    // At position 3, a second connection appends and posts a row while the dry run still has the
    // table open. The run must finish without an error.
    writing.onProgress = [&](int position) {
      if (position != 3) return;
      auto other = OpenSqliteSongTable(base.songTablePath, 0);
      other->Append();
      other->SetText("FPath", "\\OTHER" + std::to_string(policy) + ".MP3");
      other->Post();
      written = true;
    };
    EXPECT_NO_THROW(ImportFromEsr(base, in, "x.esr", options, writing));
    EXPECT_TRUE(written);
  }
}

// Before running, the checks add up bytes to copy (4, for A.MP3 only), list the missing and unsafe
// songs, and compare the total with free space. With 3 bytes free, both the ESR and the MP3 import
// stop with a message, record no file step, change nothing and never show the gauge.
TEST_F(EsrImportTest, ChecksBeforeTheRunListSkipsAndAFullMusicFolderStopsIt) {
  tmp.Write("in/A.MP3", "aaaa");
  const fs::path tagged = WriteTagged(in / "T.MP3", SampleSong("\\T.MP3", "T"));
  WriteEsr(in / "x.esr",
           {{1, SampleSong("\\ROCK\\A.MP3", "A")},
            {2, SampleSong("\\GONE.MP3", "Gone")},
            {3, SampleSong("\\..\\OUT.MP3", "Out")}},
           0, 3);
  const auto before = Snapshot(tmp.path());
  FaultyFileOps faults;
  // Records the steps passed on to the faulty ops, so the check can see that no file step was
  // taken.
  RecordingFileOps ops(faults);
  faults.SetFreeSpace(3);

  ImportReport esr = ImportFromEsr(base, in, "x.esr", {}, front, ops);
  EXPECT_EQ(esr.status, RunEnd::Stopped);
  EXPECT_EQ(esr.preflight.bytesToCopy, 4u);
  ASSERT_EQ(esr.preflight.missing.size(), 1u);
  EXPECT_EQ(esr.preflight.missing[0].path, "\\GONE.MP3");
  EXPECT_EQ(esr.preflight.missing[0].file, in / "GONE.MP3");
  ASSERT_EQ(esr.preflight.unsafe.size(), 1u);
  EXPECT_EQ(esr.preflight.unsafe[0].path, "\\..\\OUT.MP3");

  ImportReport mp3 = ImportFromMp3(base, in, {"T.MP3", "NONE.MP3"}, {}, front, ops);
  EXPECT_EQ(mp3.status, RunEnd::Stopped);
  EXPECT_EQ(mp3.preflight.bytesToCopy, fs::file_size(tagged));
  ASSERT_EQ(mp3.preflight.missing.size(), 1u);
  EXPECT_EQ(mp3.preflight.missing[0].file, in / "NONE.MP3");

  const std::string full = "error: Недостаточно места в папке " + base.musicPath.string() +
                           ": нужно 4 байт, свободно 3 байт. Ничего не записано.";
  ASSERT_EQ(front.shown.size(), 2u);
  EXPECT_EQ(front.shown[0], full);
  EXPECT_TRUE(front.shown[1].starts_with("error: Недостаточно места")) << front.shown[1];
  EXPECT_EQ(ops.steps().size(), 0u);
  EXPECT_EQ(Snapshot(tmp.path()), before);
  EXPECT_FALSE(front.gaugeShown);

  // A music folder that cannot be written stops it as well; with room and rights it runs.
  faults.SetFreeSpace(4);
  faults.DenyWriting(base.musicPath);
  EXPECT_EQ(ImportFromEsr(base, in, "x.esr", {}, front, ops).status, RunEnd::Stopped);
  EXPECT_EQ(front.shown.back(),
            "error: Нет права записи в папку " + base.musicPath.string() + ". Ничего не записано.");
  FaultyFileOps roomy;
  roomy.SetFreeSpace(4);
  EXPECT_EQ(ImportFromEsr(base, in, "x.esr", {}, front, roomy).imported, 1);
}

}  // namespace
}  // namespace kvx::test
