/*
 * Checks the Paradox writer byte by byte against the fixture's ForeignTable. Each test copies that
 * table into a temporary folder and changes it through the song table interface. It then reads the
 * raw file back and compares bytes at offsets worked out from the header size, block size and
 * record width. The helpers at the top turn a block number or column name into a file offset and
 * read little-endian fields, so the expected bytes can be pinned and every other byte required
 * unchanged. Further tests cover commits that fail or stop midway, tables that must be refused,
 * two writers on one file, DOS code pages and a cross-check with pxlib.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "base/paradox/paradox_fixture.h"
#include "base/paradox/paradox_song_table.h"
#include "base/paradox/pxlib_reader.h"
#include "base/song_table.h"
#include "fileops/file_ops.h"
#include "fileops/recording_file_ops.h"
#include "support/faulty_file_ops.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Reads in binary mode so string offsets match file offsets exactly; a file that cannot be opened
// yields an empty string.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Blocks start after a 0x800-byte header, each block is 1024 bytes and each record of the fixture
// table is 148 bytes; kChangeCount is the header byte holding the change counter.
constexpr std::size_t kHeader = 0x800, kBlock = 1024, kRecord = 148, kChangeCount = 0x2D;
// Blocks are numbered from 1, so block 1 starts right after the header; for example blockAt(3) =
// 0x800 + 2 × 1024 = 4096.
std::size_t blockAt(int number) { return kHeader + static_cast<std::size_t>(number - 1) * kBlock; }
// Builds the value from the highest byte down, shifting each one in; bytes 0x28 0x01 with size 2
// give 0x0128 = 296. size is at most 4, and at + size must stay within the string.
std::uint32_t le(const std::string& b, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size; i-- > 0;)
    v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
// The offset of a column in the foreign table's record.
std::size_t columnAt(std::string_view name) {
  // Adds up the stored widths of the columns declared before the named one; an unknown name
  // returns npos.
  std::size_t at = 0;
  for (const px::Col& c : ForeignColumns()) {
    if (c.name == name) return at;
    at += px::Stored(c);
  }
  return std::string::npos;
}

// Offsets where two files differ.
std::vector<std::size_t> differences(const std::string& a, const std::string& b) {
  // Runs to the longer length, so every byte that one file has past the end of the other also
  // counts as a difference.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) out.push_back(i);
  return out;
}

// Each test starts from a fresh copy of the fixture table in its own temporary folder; original_
// keeps those bytes so the file can be compared with, or reset to, the untouched table.
class ParadoxWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = ForeignTable().Bytes();
    WriteBytes(file(), original_);
  }
  fs::path file() const { return temp_.path() / "BaseSong.db"; }
  // Converts the UTF-8 text to code page 1251 before setting it. With no transaction open, Post
  // commits at once, so each call counts as one commit on the change counter.
  void append(SongTable& t, const std::string& path, const std::string& name = "новая") {
    t.Append();
    t.SetText("FPath", Utf8ToCp1251(path));
    t.SetText("FName", Utf8ToCp1251(name));
    t.SetDateTime("FTime", 0.001);
    t.Post();
  }
  TempFolder temp_;
  std::string original_;
};

TEST_F(ParadoxWrite, AnEditChangesOnlyTheColumnsItSets) {
  auto t = OpenSongTable(file());
  ASSERT_TRUE(t->Locate("\\NEG.MP3"));
  t->Edit();
  t->SetText("FName", Utf8ToCp1251("Новое имя, шире поля"));
  t->SetDateTime("FTime", 12.5 / 86400);
  t->SetDateTime("FIntro", 1.5 / 86400);
  t->SetDateTime("FOutro", 2.5 / 86400);
  t->SetDateTime("FProtect", 45000.75);
  t->SetInteger("FStartVol", -3);
  t->SetBoolean("FNoAutoMix", true);
  t->Post();

  const std::string now = readAll(file());
  // The row \NEG.MP3 is the third record of block 3, with records starting 6 bytes into a block:
  // 0x800 + 2 × 1024 + 6 + 2 × 148 = 4398.
  const std::size_t rec = blockAt(3) + 6 + 2 * kRecord;
  // FTime stores 12.5/86400 of a day, 12.5 seconds, as the integer 12500. FIntro gets kDay0 added
  // and is scaled by kMs, while FOutro is stored as the plain fraction. FProtect keeps only the
  // whole days, dropping the .75.
  const std::pair<const char*, std::string> expected[] = {
      {"FName", Utf8ToCp1251("Новое имя, шире ")},  // cut to the column's 16 characters
      {"FTime", px::Int(12500, 4)},
      {"FIntro", px::Dbl((kDay0 + 1.5 / 86400) * kMs)},
      {"FOutro", px::Dbl(2.5 / 86400)},
      {"FProtect", px::Int(static_cast<std::int64_t>(kDay0) + 45000, 4)},
      {"FStartVol", px::Int(-3, 2)},
      {"FNoAutoMix", px::Bool(true)},
  };
  // The header's change counter counts the commit, as the format's own engine counts its own.
  std::set<std::size_t> allowed = {kChangeCount};
  // Both sides are compared as unsigned char, so the check still holds if the counter wraps from
  // 255 to 0.
  EXPECT_EQ(static_cast<unsigned char>(now[kChangeCount]),
            static_cast<unsigned char>(original_[kChangeCount] + 1));
  // Every byte of each set column joins the allowed set, so the later loop fails on any changed
  // byte outside these columns and the counter.
  for (const auto& [column, bytes] : expected) {
    SCOPED_TRACE(column);
    const std::size_t at = rec + columnAt(column);
    EXPECT_EQ(now.substr(at, bytes.size()), bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) allowed.insert(at + i);
  }
  for (std::size_t d : differences(original_, now))
    EXPECT_TRUE(allowed.contains(d)) << "byte " << d << " changed";
  // Reopening reads the row back through the engine, so the cut name and the day-only date are
  // checked as the engine returns them, not only as stored bytes.
  auto again = OpenSongTable(file());
  ASSERT_TRUE(again->Locate("\\NEG.MP3"));
  EXPECT_EQ(Cp1251ToUtf8(again->AsText("FName")), "Новое имя, шире ");
  EXPECT_NEAR(again->AsDateTime("FProtect"), 45000, 1e-12) << "a date keeps whole days";
}

TEST_F(ParadoxWrite, NewRowsFillTheLastBlockThenLinkANewOne) {
  auto t = OpenSongTable(file());
  append(*t, "\\NEW\\1.MP3");
  // After one append, block 1 holds three rows. Its 2-byte field at offset 4 is expected to read 2
  // × 148 = 296, one record width less than three rows, and the new row is record index 2.
  std::string now = readAll(file());
  // Block 1, the chain's last, had two rows and takes the third.
  EXPECT_EQ(le(now, blockAt(1) + 4, 2), 2 * kRecord);
  EXPECT_EQ(now.substr(blockAt(1) + 6 + 2 * kRecord + columnAt("XId"), 4), px::Int(105, 4))
      << "the autoincrement column gets the next value";
  EXPECT_EQ(le(now, 0x06, 4), 6u);
  EXPECT_EQ(le(now, 0x49, 4), 105u);

  // With records starting 6 bytes in, a block has room for six: 6 × 148 = 888 fits in 1018 bytes,
  // 7 × 148 = 1036 does not. Rows 2 to 4 therefore fill block 1, and row 5 goes into a fifth block
  // added at the end, not into the free block 2.
  t->BeginTransaction();
  for (int i = 2; i <= 5; ++i) append(*t, "\\NEW\\" + std::to_string(i) + ".MP3");
  t->CommitTransaction();
  now = readAll(file());
  ASSERT_EQ(now.size(), kHeader + 5 * kBlock);
  EXPECT_EQ(le(now, blockAt(1), 2), 5u) << "block 1 links to the new block";
  EXPECT_EQ(le(now, blockAt(5) + 2, 2), 1u);
  EXPECT_EQ(le(now, blockAt(5) + 4, 2), 0u) << "one row in the new block";
  EXPECT_EQ(now.substr(blockAt(2), kBlock), original_.substr(blockAt(2), kBlock))
      << "the free block stays free";
  const std::pair<std::size_t, std::uint32_t> counts[] = {{0x06, 10}, {0x0A, 5}, {0x0C, 5},
                                                          {0x0E, 3},  {0x10, 5}, {0x49, 109}};
  // The counter must rise by exactly 2: once for the single append before and once for the whole
  // transaction, not once per row.
  std::set<std::size_t> allowed = {kChangeCount};
  EXPECT_EQ(static_cast<unsigned char>(now[kChangeCount]),
            static_cast<unsigned char>(original_[kChangeCount] + 2))
      << "one for each commit";
  for (auto [at, value] : counts) {
    // The fields at 0x06 and 0x49 are four bytes wide, the others two.
    const int size = at == 0x06 || at == 0x49 ? 4 : 2;
    EXPECT_EQ(le(now, at, size), value) << "header offset " << at;
    for (int i = 0; i < size; ++i) allowed.insert(at + static_cast<std::size_t>(i));
  }
  // Any header byte not listed must equal the original, so a stray header write fails the test.
  for (std::size_t i = 0; i < kHeader; ++i)
    if (!allowed.contains(i)) {
      ASSERT_EQ(now[i], original_[i]) << "header byte " << i;
    }

  // A fresh open steps through the rows in chain order, so the five fixture rows come first and
  // the new rows follow in the order they were added.
  auto again = OpenSongTable(file());
  std::vector<std::string> paths;
  for (bool more = again->First(); more; more = again->Next())
    paths.push_back(Cp1251ToUtf8(again->AsText("FPath")));
  EXPECT_THAT(paths, ElementsAre("\\ROCK\\A.MP3", "\\NULL.MP3", "\\NEG.MP3", kWidePath,
                                 "\\POP\\E.MP3", "\\NEW\\1.MP3", "\\NEW\\2.MP3", "\\NEW\\3.MP3",
                                 "\\NEW\\4.MP3", "\\NEW\\5.MP3"));
}

TEST_F(ParadoxWrite, AnIndependentReaderSeesTheRowsAsTheEngineWroteThem) {
  // Overwrites the table SetUp wrote with the plain fixture, before any handle opens it.
  WriteBytes(file(), PlainForeignTable().Bytes());
  {
    // The handle is destroyed at the end of this block, before pxlib opens the file.
    auto t = OpenSongTable(file());
    ASSERT_TRUE(t->Locate("\\NEG.MP3"));
    t->Edit();
    t->SetText("FName", "edited");
    t->SetInteger("FEndVol", 42);
    t->Post();
    t->BeginTransaction();
    for (int i = 1; i <= 8; ++i) append(*t, "\\NEW\\" + std::to_string(i) + ".MP3");
    t->CommitTransaction();
  }
  // Five fixture rows plus the eight appended ones make the 13 rows pxlib must report.
  const PxlibTable read = ReadWithPxlib(file());
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.rows.size(), 13u);
  auto t = OpenSongTable(file());
  std::size_t i = 0;
  for (bool more = t->First(); more; more = t->Next(), ++i) {
    SCOPED_TRACE(i);
    const auto& row = read.rows.at(i);
    for (const char* text : {"FPath", "FName", "XNote"}) {
      const std::string value = t->AsText(text);
      // The engine gives an empty string where pxlib reports the word NULL, so an empty value is
      // compared as NULL.
      EXPECT_EQ(row.at(text), value.empty() ? "NULL" : value) << text;
    }
    EXPECT_EQ(row.at("XId"), t->AsText("XId"));
    // pxlib takes a zero of this type for NULL, so FEndVol is compared only when the engine reads
    // it as nonzero.
    if (t->AsInteger("FEndVol") != 0) {
      EXPECT_EQ(row.at("FEndVol"), t->AsText("FEndVol"));
    }
  }
  // Row 2 is \NEG.MP3, the row edited above; the last of the eight appended rows is expected to
  // carry XId 112.
  EXPECT_EQ(read.rows.at(2).at("FEndVol"), "42");
  EXPECT_EQ(read.rows.at(12).at("XId"), "112");
}

// A commit that fails at any step, or stops there as a killed process would, leaves the table
// as it was; an open after a kill rolls back what the commit had begun.
TEST_F(ParadoxWrite, ACommitReachesTheFileAllOrNothing) {
  // One transaction that edits a row and appends eight. If the locate fails, ASSERT_TRUE returns
  // from the lambda before anything is committed.
  const auto change = [&](SongTable& t) {
    t.BeginTransaction();
    ASSERT_TRUE(t.Locate("\\ROCK\\A.MP3"));
    t.Edit();
    t.SetText("FName", "changed");
    t.Post();
    for (int i = 1; i <= 8; ++i) append(t, "\\K\\" + std::to_string(i) + ".MP3");
    t.CommitTransaction();
  };
  std::size_t steps = 0;
  {
    // A first run over the real file operations records every step the commit takes; that count
    // then bounds the fault loop, and committed holds the file a successful commit leaves.
    RecordingFileOps recorder(RealFileOps());
    auto t = OpenParadoxSongTable(file(), recorder);
    change(*t);
    steps = recorder.steps().size();
    std::vector<std::string> kinds;
    for (const FileStep& s : recorder.steps()) kinds.push_back(FileStepKindName(s.kind));
    EXPECT_THAT(kinds, ElementsAre("WriteFile", "WriteAt", "WriteAt", "WriteAt", "WriteAt", "Flush",
                                   "Remove"))
        << "the journal, blocks 1, 3 and 5, the header, one flush, the journal's removal";
  }
  const std::string committed = readAll(file());
  // For each step k, a failed run makes only step k fail. A killed run makes step k and every
  // later step fail, up to ten past the recorded count, so nothing after that point reaches the
  // disk.
  for (bool killed : {false, true})
    for (std::size_t k = 1; k <= steps; ++k) {
      SCOPED_TRACE((killed ? "killed at step " : "failed step ") + std::to_string(k));
      WriteBytes(file(), original_);
      FaultyFileOps faults;
      for (std::size_t j = k; j <= (killed ? steps + 10 : k); ++j) faults.FailStep(j);
      auto t = OpenParadoxSongTable(file(), faults);
      EXPECT_THROW(change(*t), std::runtime_error);
      // After a plain failure the file and the in-memory rows are already back, with no journal
      // left, and the same handle can then commit the change.
      if (!killed) {
        EXPECT_EQ(readAll(file()), original_);
        EXPECT_FALSE(fs::exists(file().string() + ".kvj"));
        EXPECT_EQ(t->RowCount(), 5) << "memory follows the file again";
        change(*t);
        EXPECT_EQ(readAll(file()), committed) << "the table is usable after the failure";
      }
      // Opening with the ordinary file operations is what rolls back a killed commit, so after a
      // kill the file must match the original; after a plain failure it holds the retried commit.
      auto reopened = OpenSongTable(file());
      EXPECT_EQ(readAll(file()), killed ? original_ : committed);
      EXPECT_FALSE(fs::exists(file().string() + ".kvj"));
    }
}

TEST_F(ParadoxWrite, TablesAnotherProgramKeysIndexesOrHoldsAreReadButNotWritten) {
  // Each case makes the table unwritable in one way. spoil alters the fixture's header fields,
  // besideFile creates that file next to the table, and a case with neither turns the table into a
  // symbolic link. message is the text the reason and the errors must contain.
  struct Case {
    const char* what;
    std::function<void(px::Table&)> spoil;
    const char* besideFile;
    const char* message;
  };
  const Case cases[] = {
      {"keyed file type", [](px::Table& t) { t.fileType = 0; }, nullptr, "ключевая"},
      {"key fields", [](px::Table& t) { t.keyFields = 1; }, nullptr, "ключевая"},
      {"primary index", nullptr, "BaseSong.PX", "первичный индекс"},
      {"secondary index", nullptr, "BaseSong.X02", "вторичный индекс"},
      {"secondary index data", nullptr, "basesong.yg0", "вторичный индекс"},
      {"engine lock", nullptr, "PDOXUSRS.LCK", "открыта другой программой"},
      {"network lock", nullptr, "PDOXUSRS.NET", "открыта другой программой"},
      {"table lock", nullptr, "BaseSong.lck", "открыта другой программой"},
      {"link to a table elsewhere", nullptr, nullptr, "ссылка"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const fs::path table = folder.path() / "BaseSong.db";
    px::Table fixture = ForeignTable();
    if (c.spoil) c.spoil(fixture);
    const std::string bytes = fixture.Bytes();
    WriteBytes(table, bytes);
    if (c.besideFile) WriteBytes(folder.path() / c.besideFile, "x");
    // Only the last case sets neither field: the table is moved away and its old name becomes a
    // link to it.
    if (c.spoil == nullptr && c.besideFile == nullptr) {
      fs::rename(table, folder.path() / "elsewhere.db");
      fs::create_symlink(folder.path() / "elsewhere.db", table);
    }
    // Reading still works, with all five rows; only writing is refused, and the reason names the
    // case.
    auto t = OpenSongTable(table);
    EXPECT_EQ(t->RowCount(), 5);
    EXPECT_FALSE(t->Info().writable);
    EXPECT_THAT(t->Info().readOnlyReason, HasSubstr(c.message));
    // Every entry point that starts a write must throw; the third calls First so that Edit has a
    // current row to work on.
    for (const auto& write :
         std::vector<std::function<void()>>{[&] { t->BeginTransaction(); }, [&] { t->Append(); },
                                            [&] {
                                              t->First();
                                              t->Edit();
                                            }}) {
      try {
        write();
        ADD_FAILURE() << "write allowed";
      } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("не записывается"));
        EXPECT_THAT(e.what(), HasSubstr(c.message));
      }
    }
    // None of the refused attempts may change a byte of the table.
    EXPECT_EQ(readAll(table), bytes);
  }
}

TEST_F(ParadoxWrite, ALockAppearingDuringARunStopsItsCommit) {
  auto t = OpenSongTable(file());
  t->BeginTransaction();
  append(*t, "\\LATE.MP3");
  // The lock file appears after the transaction began, so only a check made at commit time can see
  // it.
  WriteBytes(temp_.path() / "PARADOX.LCK", "x");
  EXPECT_THROW(t->CommitTransaction(), std::runtime_error);
  // The refused commit writes nothing and also drops the appended row from memory.
  EXPECT_EQ(readAll(file()), original_);
  EXPECT_FALSE(t->Locate("\\LATE.MP3"));
}

// Another writer's commit is never written over. A write outside a transaction reads the table
// again first: its new row goes in beside that writer's, but a change of a row read before that
// commit is refused. A transaction reads the table again as it begins. A program writing without
// the lock makes the commit stop.
TEST_F(ParadoxWrite, AnotherWritersCommitIsNeverWrittenOver) {
  // Two handles on one file, each writing outside a transaction. Each append reads the table again
  // first, so both new rows survive: 5 + 2 = 7.
  auto first = OpenSongTable(file());
  auto second = OpenSongTable(file());
  append(*first, "\\FIRST.MP3");
  append(*second, "\\SECOND.MP3");
  EXPECT_EQ(OpenSongTable(file())->RowCount(), 7) << "both new rows";

  // first read \ROCK\A.MP3 before second's commit, so posting this edit must be refused.
  ASSERT_TRUE(first->Locate("\\ROCK\\A.MP3"));
  first->Edit();
  first->SetText("FName", "stale");
  // Snapshot taken before the refused Post, to prove that the Post writes nothing.
  const std::string afterSecond = readAll(file());
  try {
    first->Post();
    ADD_FAILURE() << "changed a row read before another writer's commit";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("изменена другой программой"));
  }
  EXPECT_EQ(readAll(file()), afterSecond);
  EXPECT_TRUE(first->Locate("\\SECOND.MP3")) << "the table was read again";

  // second commits one more row; first's BeginTransaction reads the table again, so that row is
  // visible and can be edited.
  append(*second, "\\THIRD.MP3");
  first->BeginTransaction();
  ASSERT_TRUE(first->Locate("\\THIRD.MP3")) << "read again as the transaction began";
  first->Edit();
  first->SetText("FName", "fresh");
  first->Post();
  // Only the change counter is raised, as a program writing without the lock would raise it. That
  // one byte is all the commit has to notice, and the file must stay as that write left it.
  std::string foreign = readAll(file());
  foreign[kChangeCount] = static_cast<char>(foreign[kChangeCount] + 1);
  WriteBytes(file(), foreign);
  try {
    first->CommitTransaction();
    ADD_FAILURE() << "wrote over a program that does not lock";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("изменена другой программой"));
  }
  EXPECT_EQ(readAll(file()), foreign);
}

TEST_F(ParadoxWrite, DosTablesAreWrittenInTheirCodePage) {
  // Replaces the fixture with a version 4 table in code page 866; the append helper passes text in
  // 1251, which must be stored in 866.
  WriteBytes(file(), ForeignTable(px::kV4, 866).Bytes());
  auto t = OpenSongTable(file());
  append(*t, "\\ЁЛКА.MP3", "Жёлтый №5");
  const std::string now = readAll(file());
  // "Жёлтый №5" is 9 characters, one byte each in code page 866, followed by a zero byte: 10 bytes
  // at FName of the third record in block 1.
  EXPECT_EQ(now.substr(blockAt(1) + 6 + 2 * kRecord + columnAt("FName"), 10),
            InCodePage("Жёлтый №5", 866) + std::string(1, '\0'));
  auto again = OpenSongTable(file());
  // Reading converts back, so Locate takes 1251 text and AsText returns 1251 text.
  ASSERT_TRUE(again->Locate(Utf8ToCp1251("\\ЁЛКА.MP3")));
  EXPECT_EQ(Cp1251ToUtf8(again->AsText("FName")), "Жёлтый №5");
}

}  // namespace
}  // namespace kvx::test
