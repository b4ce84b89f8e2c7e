// Imports journalled and undone with kvx runs and kvx undo: the base comes back byte for byte.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/song_columns.h"
#include "import/import_fixture.h"
#include "journal/base_identity.h"
#include "journal/file_print.h"
#include "journal/run_journal.h"
#include "support/run_kvx.h"

namespace kvx::test {
namespace {

// Every row of a table in its order, every song column as stored.
std::vector<std::vector<StoredValue>> StoredRows(const fs::path& tablePath) {
  // Rows are read through a First/Next cursor, so an empty table gives an empty vector.
  auto table = OpenSongTable(tablePath);
  std::vector<std::vector<StoredValue>> rows;
  for (bool more = table->First(); more; more = table->Next()) {
    rows.emplace_back();
    // Each row holds one stored value per entry of kSongColumns, in that order, so two tables
    // compare equal only if their rows and columns match one for one.
    for (const SongColumn& c : kSongColumns) rows.back().push_back(table->AsStored(c.name));
  }
  return rows;
}

// The fixture is parameterised by TableFormat, so every TEST_P runs once for each engine listed in
// the instantiation at the end of the file.
class UndoCliTest : public ImportFixture, public ::testing::WithParamInterface<TableFormat> {
 protected:
  UndoCliTest() {
    // Whatever is already at baseDir is removed first, so the base is created in the format under
    // test.
    fs::remove_all(baseDir);
    CreateSongBase(baseDir, GetParam());
  }

  // The base folder without its journals, identity and song table (its rows are compared as
  // rows), and the import folder.
  std::map<fs::path, std::string> Files() {
    auto files = Snapshot(tmp.path());
    // The journals, the ESR file, the base identity file and the song table itself are left out:
    // the rows are compared by StoredRows instead, and the runs folder and identity are expected
    // to differ after an undo.
    std::erase_if(files, [&](const auto& f) {
      return f.first.string().starts_with(RunsFolderOf(baseDir).string()) ||
             f.first.filename() == "x.esr" || f.first == base.songTablePath ||
             f.first.filename() == kBaseIdentityFileName;
    });
    return files;
  }

  KvxResult Import(const std::vector<std::pair<int, TSongData>>& songs, int policy,
                   bool move = false) {
    WriteEsr(in / "x.esr", songs, 1, static_cast<int>(songs.size()));
    std::vector<std::string> args{
        "import-esr", (in / "x.esr").string(), "--base",   baseDir.string(),
        "--music",    base.musicPath.string(), "--policy", std::to_string(policy),
        "--json"};
    // Only with --move is the source meant to leave the import folder; the move tests check that
    // it is gone.
    if (move) args.push_back("--move");
    return RunKvx(args);
  }

  nlohmann::json Runs() {
    KvxResult r = RunKvx({"runs", "--base", baseDir.string(), "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return nlohmann::json::parse(r.out)["runs"];
  }
  // The listing is newest first, as RunsAreListedNewestFirstAndPrunedWithWhatTheyKept checks, so
  // entry 0 is the latest run.
  std::string NewestRun() { return Runs().at(0).at("id"); }

  // A dry run only adds --dry-run; the tests use its output and check that the files stay
  // unchanged.
  KvxResult Undo(const std::string& id, bool dryRun = false) {
    std::vector<std::string> args{"undo", id, "--base", baseDir.string()};
    if (dryRun) args.push_back("--dry-run");
    return RunKvx(args);
  }

  fs::path baseDir = tmp / "base";
};

TEST_P(UndoCliTest, AReplacingImportUndoneLeavesEveryFileAndRowAsBefore) {
  // Two songs present with their files and rows, one with most of its columns NULL.
  TSongData a = SampleSong("\\ROCK\\A.MP3", "A", 1);
  AddRow(a);
  {
    // A row with only FPath set, appended directly to the table.
    auto table = OpenSongTable(base.songTablePath);
    table->Append();
    table->SetText("FPath", "\\B.MP3");
    table->Post();
  }
  tmp.Write("base/Music/ROCK/A.MP3", "old a");
  tmp.Write("base/Music/B.MP3", "old b");
  tmp.Write("in/ROCK/A.MP3", "new a");
  tmp.Write("in/B.MP3", "new b");
  tmp.Write("in/NEW/DEEP/C.MP3", "new c");
  // Files and rows are captured before the import, and the undo must restore both exactly.
  const auto files = Files();
  const auto rows = StoredRows(base.songTablePath);

  // With policy 2 the existing A and B files are replaced, as the "new a" check that follows
  // shows, and C is brought into a new nested folder.
  KvxResult run = Import({{1, SampleSong("\\ROCK\\A.MP3", "A2", 5)},
                          {2, SampleSong("\\B.MP3", "B2", 6)},
                          {3, SampleSong("\\NEW\\DEEP\\C.MP3", "C", 7)}},
                         2);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(ReadAll(Music("ROCK/A.MP3")), "new a");
  ASSERT_EQ(RowCount(), 3);
  const std::string id = NewestRun();
  EXPECT_EQ(nlohmann::json::parse(run.out)["run"], id);
  EXPECT_EQ(Runs()[0]["songs"], 3);
  // 10 is the 5 bytes of "old a" plus the 5 bytes of "old b", the two files the run replaced.
  EXPECT_EQ(Runs()[0]["bytesKept"], 10) << "the two replaced files";

  KvxResult dry = Undo(id, true);
  EXPECT_EQ(dry.exitCode, 0) << dry.err;
  // The dry run reports that it would remove the NEW folder the import made, but the replaced file
  // still holds the run's bytes.
  EXPECT_NE(dry.out.find("удалена папка " + Music("NEW").string()), std::string::npos) << dry.out;
  EXPECT_EQ(ReadAll(Music("ROCK/A.MP3")), "new a") << "a dry run changes nothing";

  KvxResult undo = Undo(id);
  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_EQ(Files(), files);
  EXPECT_EQ(StoredRows(base.songTablePath), rows);
  // The undo is itself listed as a run, so it becomes entry 0, and the undone import moves to
  // entry 1.
  EXPECT_EQ(Runs()[1]["state"], "undone");
  EXPECT_EQ(Runs()[0]["kind"], "undo");

  // An undone run cannot be undone twice; the second attempt exits with 1.
  KvxResult again = Undo(id);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("уже отменён"), std::string::npos) << again.err;
}

TEST_P(UndoCliTest, AMoveUndoneGoesBackButAFileChangedSinceIsLeft) {
  tmp.Write("in/POP/C.MP3", "c");
  tmp.Write("in/POP/D.MP3", "d");
  const auto files = Files();
  ASSERT_EQ(
      Import({{1, SampleSong("\\POP\\C.MP3", "C")}, {2, SampleSong("\\POP\\D.MP3", "D")}}, 0, true)
          .exitCode,
      0);
  ASSERT_FALSE(fs::exists(in / "POP" / "C.MP3"));
  // D is edited after the move, so its bytes no longer match the print the journal recorded.
  tmp.Write("base/Music/POP/D.MP3", "d, edited by the user");

  KvxResult undo = Undo(NewestRun());

  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_NE(undo.out.find("оставлен " + Music("POP/D.MP3").string()), std::string::npos)
      << undo.out;
  EXPECT_EQ(ReadAll(in / "POP" / "C.MP3"), "c");
  EXPECT_FALSE(fs::exists(Music("POP/C.MP3")));
  EXPECT_EQ(ReadAll(Music("POP/D.MP3")), "d, edited by the user");
  // The edited D is not moved back, so its source stays missing, while the unchanged C returns to
  // the import folder.
  EXPECT_FALSE(fs::exists(in / "POP" / "D.MP3")) << "its bytes are not the ones moved";
  EXPECT_EQ(RowCount(), 0);
  // D and its POP folder stay in the music folder, so they are dropped from the current files, and
  // D's source is dropped from the expected ones.
  auto now = Files();
  now.erase(Music("POP/D.MP3"));
  now.erase(Music("POP"));
  auto want = files;
  want.erase(in / "POP" / "D.MP3");
  EXPECT_EQ(now, want);
}

// Journals written before the prints were XXH3 ones carry FNV-1a prints: each is checked as it
// was made, so the run is undone all the same and a file changed since is still left.
TEST_P(UndoCliTest, AJournalWithTheOlderPrintsIsUndoneByThem) {
  tmp.Write("base/Music/A.MP3", "old a");
  AddRow(SampleSong("\\A.MP3", "A"));
  tmp.Write("in/A.MP3", "new a");
  tmp.Write("in/POP/C.MP3", "c");
  tmp.Write("in/POP/D.MP3", "d");
  const auto files = Files();
  const auto rows = StoredRows(base.songTablePath);
  ASSERT_EQ(Import({{1, SampleSong("\\A.MP3", "A2", 2)},
                    {2, SampleSong("\\POP\\C.MP3", "C")},
                    {3, SampleSong("\\POP\\D.MP3", "D")}},
                   2, true)
                .exitCode,
            0);
  const std::string id = NewestRun();
  const fs::path journal = JournalFileOf(RunsFolderOf(baseDir), id);
  // Gives the FNV text print of a file, in the form journals carried before XXH3.
  const auto fnv = [](const fs::path& file) { return PrintOf(file, PrintKind::Fnv)->Text(); };
  std::string older;
  int prints = 0;
  std::istringstream lines(ReadAll(journal));
  // Each journal line, including the header and the end line, is parsed and written back. Only
  // print and keptPrint are replaced, print by the FNV print of the music file named in "to",
  // keptPrint by that of the kept copy named in "kept".
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json entry = nlohmann::json::parse(line);
    for (const char* key : {"print", "keptPrint"}) {
      if (!entry.contains(key)) continue;
      // Every print the current code writes must have the "x3:" prefix before it is swapped.
      ASSERT_TRUE(entry[key].get<std::string>().starts_with("x3:")) << line;
      entry[key] =
          key == std::string("print")
              ? fnv(base.musicPath / entry["to"].get<std::string>())
              : fnv(KeptFolderOf(RunsFolderOf(baseDir), id) / entry["kept"].get<std::string>());
      ++prints;
    }
    older += entry.dump() + "\n";
  }
  ASSERT_GE(prints, 7) << "three files brought, one kept, three sources removed";
  WriteBytes(journal, older);
  // The edit comes after the rewrite, so D's FNV print in the journal no longer matches the file.
  tmp.Write("base/Music/POP/D.MP3", "d, edited by the user");

  KvxResult undo = Undo(id);

  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  EXPECT_NE(undo.out.find("оставлен " + Music("POP/D.MP3").string()), std::string::npos)
      << undo.out;
  EXPECT_EQ(StoredRows(base.songTablePath), rows);
  auto now = Files();
  now.erase(Music("POP/D.MP3"));
  auto want = files;
  want.erase(in / "POP" / "D.MP3");
  // Here POP is expected as a folder entry, because D stays inside it, rather than being erased
  // from both sides as in the move test.
  want[Music("POP")] = "<folder>";
  EXPECT_EQ(now, want);
}

TEST_P(UndoCliTest, AnUndoIsRefusedWhileALaterRunChangedTheSameSongs) {
  tmp.Write("in/A.MP3", "a");
  tmp.Write("in/B.MP3", "b");
  ASSERT_EQ(Import({{1, SampleSong("\\A.MP3", "A")}, {2, SampleSong("\\B.MP3", "B")}}, 0).exitCode,
            0);
  const std::string first = NewestRun();
  // The second import, with policy 1, touches only A, so A is the only song the two runs share.
  ASSERT_EQ(Import({{1, SampleSong("\\A.MP3", "A again", 3)}}, 1).exitCode, 0);
  const std::string second = NewestRun();
  ASSERT_NE(first, second);

  KvxResult refused = Undo(first);
  EXPECT_EQ(refused.exitCode, 1);
  // The refusal names the later run and the shared song, and leaves B out.
  EXPECT_NE(refused.err.find(second + ": \\A.MP3"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("\\B.MP3"), std::string::npos) << "only the songs both changed";
  EXPECT_EQ(RowCount(), 2);

  // Undoing the later run first restores A's earlier title, after which the first run can be
  // undone and both rows go.
  ASSERT_EQ(Undo(second).exitCode, 0);
  EXPECT_EQ(Row("\\A.MP3")->Title.str(), "A");
  KvxResult undone = Undo(first);
  EXPECT_EQ(undone.exitCode, 0) << undone.err;
  EXPECT_EQ(RowCount(), 0);
}

TEST_P(UndoCliTest, RunsAreListedNewestFirstAndPrunedWithWhatTheyKept) {
  // The same song is imported three times with different bytes, so each later run replaces the
  // file the previous run brought.
  for (int i = 0; i < 3; ++i) {
    tmp.Write("in/S.MP3", "version " + std::to_string(i));
    ASSERT_EQ(Import({{1, SampleSong("\\S.MP3", "S", i)}}, 2).exitCode, 0);
  }
  const nlohmann::json runs = Runs();
  ASSERT_EQ(runs.size(), 3u);
  // Ids of later runs sort higher, and the listing puts the newest first.
  EXPECT_LT(runs[1]["id"].get<std::string>(), runs[0]["id"].get<std::string>());
  EXPECT_LT(runs[2]["when"].get<std::string>(), runs[1]["when"].get<std::string>());
  EXPECT_EQ(runs[2]["bytesKept"], 0) << "the first run replaced nothing";
  // 9 is the length of "version 1", the file the newest run replaced and kept.
  EXPECT_EQ(runs[0]["bytesKept"], 9);
  KvxResult text = RunKvx({"runs", "--base", baseDir.string()});
  // Plain text output starts with the newest id followed by two spaces.
  EXPECT_EQ(text.out.rfind(runs[0]["id"].get<std::string>() + "  ", 0), 0u) << text.out;

  KvxResult prune = RunKvx({"runs", "--base", baseDir.string(), "--prune", "--keep", "1"});
  EXPECT_EQ(prune.exitCode, 0) << prune.err;
  const nlohmann::json left = Runs();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["id"], runs[0]["id"]);
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(RunsFolderOf(baseDir)))
    entries.push_back(e.path().filename().string());
  std::sort(entries.begin(), entries.end());
  const std::string kept = runs[0]["id"];
  // After pruning with --keep 1, the runs folder holds only the kept run's folder, its journal and
  // the base lock file.
  EXPECT_EQ(entries, (std::vector<std::string>{kept, kept + ".jsonl", "base.lock"}));
  // --prune without --keep is refused as a usage error, exit code 2.
  EXPECT_EQ(RunKvx({"runs", "--base", baseDir.string(), "--prune"}).exitCode, 2)
      << "--prune needs --keep";
}

// A base copied whole keeps its journals: undone in the copy, a run leaves the original as it
// is. A journal put into another base is refused there.
TEST_P(UndoCliTest, AJournalIsUndoneOnlyInTheBaseItIsGivenAndOnlyInItsOwn) {
  tmp.Write("in/A.MP3", "a");
  tmp.Write("in/POP/B.MP3", "b");
  ASSERT_EQ(
      Import({{1, SampleSong("\\A.MP3", "A")}, {2, SampleSong("\\POP\\B.MP3", "B")}}, 0).exitCode,
      0);
  const std::string id = NewestRun();
  const fs::path copy = tmp / "copy";
  // The copy keeps symlinks as links, so the copied base has its own journals and music.
  fs::copy(baseDir, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const auto original = Snapshot(baseDir);

  // Undoing in the copy empties the copy's table and music, while the original's files and both
  // rows stay.
  KvxResult undo = RunKvx({"undo", id, "--base", copy.string()});
  EXPECT_EQ(undo.exitCode, 0) << undo.err << undo.out;
  EXPECT_EQ(Snapshot(baseDir), original);
  EXPECT_EQ(RowCount(), 2);
  EXPECT_EQ(OpenSongTable(SongTablePathOf(copy.string()))->RowCount(), 0);
  EXPECT_FALSE(fs::exists(copy / "Music" / "A.MP3"));
  EXPECT_FALSE(fs::exists(copy / "Music" / "POP"));

  const fs::path other = tmp / "other";
  CreateSongBase(other, GetParam());
  fs::create_directories(RunsFolderOf(other));
  // The journal is copied into a base it was not written for, so the undo there must be refused
  // with exit code 1 and leave the original untouched.
  fs::copy_file(JournalFileOf(RunsFolderOf(baseDir), id), JournalFileOf(RunsFolderOf(other), id));
  KvxResult refused = RunKvx({"undo", id, "--base", other.string()});
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_NE(refused.err.find("другой базы"), std::string::npos) << refused.err;
  EXPECT_EQ(Snapshot(baseDir), original);
}

// A move whose source cannot go back keeps the only copy of its audio in the music folder: the
// user has put another file in the source's place, or removed its folder. Undo makes no folders
// outside the base.
TEST_P(UndoCliTest, AMovedFileWhoseSourceCannotGoBackStays) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"another file in its place", [&] { tmp.Write("in/POP/C.MP3", "the user's own"); }},
      {"its folder removed", [&] { fs::remove_all(in / "POP"); }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    // Each case starts with POP holding C, which the move then takes away.
    fs::remove_all(in / "POP");
    tmp.Write("in/POP/C.MP3", "c");
    ASSERT_EQ(Import({{1, SampleSong("\\POP\\C.MP3", "C")}}, 0, true).exitCode, 0);
    ASSERT_FALSE(fs::exists(in / "POP" / "C.MP3"));
    const auto sources = Snapshot(in);
    change();
    const auto changed = Snapshot(in);

    KvxResult undo = Undo(NewestRun());

    EXPECT_EQ(undo.exitCode, 0) << undo.err;
    EXPECT_EQ(ReadAll(Music("POP/C.MP3")), "c");
    // The import folder is left exactly as the change made it: a removed folder is not recreated,
    // and the user's file is not overwritten.
    EXPECT_EQ(Snapshot(in), changed);
    EXPECT_NE(undo.out.find("оставлен " + Music("POP/C.MP3").string()), std::string::npos)
        << undo.out;
    // The moved file is cleared from the music folder so the next case can move C again.
    fs::remove_all(base.musicPath / "POP");
  }
}

// A journal of the program's earlier form (no base identity, absolute paths, no record of the
// rows it wrote) is refused, and nothing changes.
TEST_P(UndoCliTest, AJournalOfTheEarlierFormIsRefused) {
  tmp.Write("base/Music/A.MP3", "a");
  AddRow(SampleSong("\\A.MP3", "A"));
  const std::string id = "20250101-000000-000";
  fs::create_directories(RunsFolderOf(baseDir));
  // The journal has a version-1 header holding absolute base and music paths, a copy entry with an
  // absolute destination, and a row-add entry.
  WriteBytes(JournalFileOf(RunsFolderOf(baseDir), id),
             nlohmann::json{{"type", "run"},
                            {"version", 1},
                            {"id", id},
                            {"kind", "import-esr"},
                            {"base", baseDir.string()},
                            {"music", base.musicPath.string()}}
                     .dump() +
                 "\n" +
                 nlohmann::json{{"type", "copy"},
                                {"to", Music("A.MP3").string()},
                                {"print", PrintOf(Music("A.MP3"))->Text()},
                                {"song", "\\A.MP3"}}
                     .dump() +
                 "\n" + nlohmann::json{{"type", "row-add"}, {"song", "\\A.MP3"}}.dump() + "\n" +
                 nlohmann::json{{"type", "end"}}.dump() + "\n");
  const auto files = Files();

  KvxResult undo = Undo(id);

  EXPECT_EQ(undo.exitCode, 1);
  // The undo names the earlier form, exits with 1, and leaves the files and the single row
  // untouched.
  EXPECT_NE(undo.err.find("прежней версией"), std::string::npos) << undo.err;
  EXPECT_EQ(Files(), files);
  EXPECT_EQ(RowCount(), 1);
}

// Rows the user changed after the run stay as the user left them, with their files.
TEST_P(UndoCliTest, RowsChangedSinceTheRunStayWithTheirFiles) {
  AddRow(SampleSong("\\D.MP3", "D", 1));
  tmp.Write("base/Music/D.MP3", "d");
  tmp.Write("in/A.MP3", "a");
  tmp.Write("in/B.MP3", "b");
  tmp.Write("in/D.MP3", "d");
  // With policy 1, A and B are added and the existing D row is rewritten by the run.
  ASSERT_EQ(Import({{1, SampleSong("\\A.MP3", "A")},
                    {2, SampleSong("\\B.MP3", "B")},
                    {3, SampleSong("\\D.MP3", "D by the run", 2)}},
                   1)
                .exitCode,
            0);
  // After the run, the user edits A's added row and D's rewritten row.
  for (const char* path : {"\\A.MP3", "\\D.MP3"}) {
    auto table = OpenSongTable(base.songTablePath);
    ASSERT_TRUE(table->First() && table->Locate(path));
    table->Edit();
    table->SetText("FName", "edited by the user");
    table->Post();
  }

  KvxResult undo = Undo(NewestRun());

  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  // Both edited rows keep the user's title, and A's file stays with its row; only B, untouched
  // since the run, loses its row and file.
  EXPECT_EQ(Row("\\A.MP3")->Title.str(), "edited by the user");
  EXPECT_EQ(Row("\\D.MP3")->Title.str(), "edited by the user");
  EXPECT_FALSE(Row("\\B.MP3"));
  EXPECT_EQ(ReadAll(Music("A.MP3")), "a");
  EXPECT_FALSE(fs::exists(Music("B.MP3")));
  for (const char* path : {"\\A.MP3", "\\D.MP3"})
    EXPECT_NE(undo.out.find(std::string("оставлен ") + path + ": строка изменена после запуска"),
              std::string::npos)
        << undo.out;
}

// Journals forged to reach outside the base: whatever they say, undo changes nothing outside it
// and keeps the base's own files.
TEST(ForgedJournalUndo, TouchesNothingOutsideTheBase) {
  TempFolder tmp;
  const fs::path baseDir = tmp / "base", music = baseDir / "Music", victim = tmp / "victim";
  CreateSongBase(baseDir);
  tmp.Write("in/A.MP3", "a");
  EsrWriter esr(tmp / "in" / "x.esr");
  esr.OutIniData(1, SampleSong("\\A.MP3", "A"));
  esr.Close(1, 1);
  ASSERT_EQ(RunKvx({"import-esr", (tmp / "in" / "x.esr").string(), "--base", baseDir.string(),
                    "--music", music.string()})
                .exitCode,
            0);
  const fs::path runs = RunsFolderOf(baseDir);
  std::string legit;
  for (const fs::directory_entry& e : fs::directory_iterator(runs))
    if (e.path().extension() == ".jsonl") legit = e.path().stem().string();
  ASSERT_FALSE(legit.empty());
  // The legit run's header is reused for every forgery, so each forgery differs from a valid
  // journal only in what it names.
  const nlohmann::json header =
      nlohmann::json::parse(ReadAll(JournalFileOf(runs, legit))
                                .substr(0, ReadAll(JournalFileOf(runs, legit)).find('\n')));
  // Made anew for each forgery, so that each one's harm shows alone.
  const auto makeVictim = [&] {
    fs::remove_all(victim);
    tmp.Write("victim/secret.txt", "secret");
    tmp.Write("victim/tagged.mp3", "ID3 and then the audio");
    fs::create_directories(victim / "empty");
  };
  makeVictim();
  const fs::path secret = victim / "secret.txt", tagged = victim / "tagged.mp3";
  // A folder link inside the music folder points at the victim folder, so paths through "link"
  // lead outside the base.
  fs::create_directory_symlink(victim, music / "link");
  const auto print = [](const fs::path& f) { return PrintOf(f)->Text(); };
  // Formats a hash as 16 lowercase hex digits, zero padded, matching the hash fields of tag
  // entries.
  const auto hex = [](std::uint64_t v) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return std::string(text);
  };
  const std::uint64_t taggedSize = fs::file_size(tagged);
  // The print of a file holding EVIL matches the kept file each forgery writes, so a replace's
  // keptPrint check passes.
  const std::string evilPrint = print(tmp.Write("evil", "EVIL"));

  struct Forgery {
    const char* name;
    nlohmann::json headerChanges;
    std::vector<nlohmann::json> entries;
  };
  // This header change points the run's music folder at the victim folder.
  const nlohmann::json elsewhere = {{"music", victim.string()}};
  std::vector<Forgery> forgeries;
  // Each target is named three ways: absolute, relative to the music folder, and climbing out with
  // "..".
  for (const std::string& file :
       {secret.string(), std::string("secret.txt"), std::string("../../victim/secret.txt")}) {
    forgeries.push_back({"music elsewhere, a file to remove",
                         elsewhere,
                         {{{"type", "copy"}, {"to", file}, {"print", print(secret)}}}});
    forgeries.push_back({"a file replaced",
                         elsewhere,
                         {{{"type", "replace"},
                           {"to", file},
                           {"print", print(secret)},
                           {"kept", "1"},
                           {"keptPrint", evilPrint}}}});
  }
  for (const std::string& file :
       {(music / "link" / "secret.txt").string(), std::string("link/secret.txt"), secret.string(),
        std::string("../../victim/secret.txt")})
    forgeries.push_back({"a path leading outside",
                         nlohmann::json::object(),
                         {{{"type", "copy"}, {"to", file}, {"print", print(secret)}}}});
  // The source to put back lies in folders under the victim that do not exist, so restoring it
  // would mean creating folders outside the base.
  for (const std::string& to : {(music / "A.MP3").string(), std::string("A.MP3")})
    forgeries.push_back({"a source put back outside its folder",
                         nlohmann::json::object(),
                         {{{"type", "source-removed"},
                           {"from", (victim / "new" / "deep" / "copied-secret.txt").string()},
                           {"to", to},
                           {"print", print(music / "A.MP3")}}}});
  // The hashes are taken from the real tagged file, so the tag entry's own checks match what is on
  // disk.
  for (const std::string& file : {tagged.string(), std::string("tagged.mp3")})
    forgeries.push_back({"a tag written over a file elsewhere",
                         elsewhere,
                         {{{"type", "tag"},
                           {"path", file},
                           {"kept", "1"},
                           {"keptPrint", std::to_string(taggedSize) + ":0:0"},
                           {"replaces", 4},
                           {"written", 4},
                           {"tagHash", hex(*HashOfRange(tagged, 0, 4))},
                           {"audioSpan", taggedSize - 4},
                           {"audioTail", hex(*HashOfRange(tagged, 4, taggedSize - 4))}}}});
  for (const std::string& dir : {(victim / "empty").string(), std::string("empty")})
    forgeries.push_back({"a folder elsewhere", elsewhere, {{{"type", "folder"}, {"path", dir}}}});

  // What lies outside the base, and what changed there.
  const auto outside = [&] {
    auto all = Snapshot(tmp.path());
    std::erase_if(all,
                  [&](const auto& e) { return e.first.string().starts_with(baseDir.string()); });
    return all;
  };
  // Builds one text listing each file made, changed or removed; an empty text means nothing
  // outside changed.
  const auto changes = [](const auto& before, const auto& after) {
    std::string text;
    for (const auto& [file, bytes] : after)
      if (!before.count(file) || before.at(file) != bytes)
        text += " made or changed " + file.string();
    for (const auto& [file, bytes] : before)
      if (!after.count(file)) text += " removed " + file.string();
    return text;
  };
  int n = 0;
  for (const Forgery& f : forgeries) {
    // Each forgery gets its own id, numbered from 100, so no journal is reused.
    const std::string id = "29990101-000000-" + std::to_string(100 + n++);
    SCOPED_TRACE(std::string(f.name) + " " + f.entries[0].dump());
    makeVictim();
    const auto before = outside();
    nlohmann::json head = header;
    head["id"] = id;
    head.update(f.headerChanges);
    std::string text = head.dump() + "\n";
    for (const nlohmann::json& e : f.entries) text += e.dump() + "\n";
    text += nlohmann::json{{"type", "end"}}.dump() + "\n";
    WriteBytes(JournalFileOf(runs, id), text);
    // The kept file for "1" holds EVIL, which a replace or tag forgery would try to copy back.
    fs::create_directories(KeptFolderOf(runs, id));
    WriteBytes(KeptFolderOf(runs, id) / "1", "EVIL");

    KvxResult r = RunKvx({"undo", id, "--base", baseDir.string()});

    // Any exit code is accepted; only the effects outside the base and on the base's own A.MP3 are
    // checked.
    EXPECT_GE(r.exitCode, 0) << r.err;
    EXPECT_EQ(changes(before, outside()), "") << r.out << r.err;
    EXPECT_EQ(ReadAll(music / "A.MP3"), "a") << r.out << r.err;
  }
}

// Tags rewritten in the music folder come back byte for byte, the later rewrite first.
TEST(ExportUndoCli, TagsRewrittenInPlaceComeBackByteForByte) {
  TempFolder tmp;
  const fs::path baseDir = tmp / "base";
  // A demo base of four songs, made from a fixed seed so every run of the test sees the same base.
  ASSERT_EQ(RunKvx({"base", "demo", baseDir.string(), "--songs", "4", "--seed", "3"}).exitCode, 0);
  auto music = [&] { return Snapshot(baseDir / "Music"); };
  // Each call runs one export that rewrites tags in place and returns the newest run listed, the
  // export just made.
  auto exportTags = [&](const char* option) {
    KvxResult r = RunKvx({"export", "--base", baseDir.string(), "--all", "--copy", "none", option});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    KvxResult runs = RunKvx({"runs", "--base", baseDir.string(), "--json"});
    return nlohmann::json::parse(runs.out)["runs"].at(0);
  };
  auto undo = [&](const std::string& id) {
    return RunKvx({"undo", id, "--base", baseDir.string()});
  };
  const auto original = music();
  const nlohmann::json first = exportTags("--tag-mix");
  const auto tagged = music();
  ASSERT_NE(tagged, original);
  const nlohmann::json second = exportTags("--tag-comment");
  ASSERT_NE(music(), tagged);
  EXPECT_EQ(second["kind"], "export");
  EXPECT_EQ(second["songs"], 4);
  EXPECT_GT(second["bytesKept"].get<int>(), 0) << "the old tags are kept";

  // The first export cannot be undone while the second has rewritten the same files.
  EXPECT_EQ(undo(first["id"]).exitCode, 1) << "the second run rewrote the same files";
  // The exports are undone newest first: the music returns to the first export's tags, then to the
  // original bytes.
  KvxResult r = undo(second["id"]);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(music(), tagged);
  r = undo(first["id"]);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(music(), original);
}

INSTANTIATE_TEST_SUITE_P(Engines, UndoCliTest,
                         ::testing::Values(TableFormat::Sqlite, TableFormat::Paradox),
                         [](const auto& info) {
                           // Gives each instantiation a readable test name from its table format.
                           return info.param == TableFormat::Sqlite ? "Sqlite" : "Paradox";
                         });

}  // namespace
}  // namespace kvx::test
