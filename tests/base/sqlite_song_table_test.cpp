/*
 * Tests the SQLite song table through its public calls: refusing files that are not song tables,
 * failing after a busy wait, the Russian collation, root listing by category and by date, the row
 * cursor, and tables built by other clients. W and utf8 convert between readable UTF-8 literals
 * and the CP1251 text the table stores and compares. addRow appends one row through the cursor,
 * and songs and songNames gather what SelectSongs reports for one root. Most tests share the
 * BaseTest fixture's open(), sql() and tablePath() on one table file. Raw SQLiteCpp or sqlite3
 * handles change that file outside the table object.
 */
#include "base/sqlite_song_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "base/base_fixture.h"
#include "base/russian_collation.h"
#include "common/cp1251.h"
#include "common/date_time.h"

namespace kvx::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Every text handed to the table or to CompareRussian in these tests goes through W, so it arrives
// as CP1251 bytes.
std::string W(std::string_view utf8) { return Utf8ToCp1251(utf8); }

// Results come back in CP1251, so they are mapped to UTF-8 before gmock compares them with the
// literals.
std::vector<std::string> utf8(const std::vector<std::string>& cp1251) {
  std::vector<std::string> out;
  for (const auto& s : cp1251) out.push_back(Cp1251ToUtf8(s));
  return out;
}

// A new row needs Append, then the setters, then Post. Category and artist default to empty text,
// not NULL, which matters for the empty-root tests.
void addRow(SongTable& t, std::string_view path, std::string_view name,
            std::string_view category = "", std::string_view artist = "") {
  t.Append();
  t.SetText("FPath", path);
  t.SetText("FName", name);
  t.SetText("FCategory", category);
  t.SetText("FArtist", artist);
  t.Post();
}

struct SongRow {
  std::string name, path;
};
// Each row SelectSongs passes to the callback is copied into owned strings, in the order it was
// delivered.
std::vector<SongRow> songs(SongTable& t, RootField field, const std::string* root) {
  std::vector<SongRow> out;
  t.SelectSongs(field, root, [&](const SongListRow& r) {
    out.push_back({std::string(r.Name), std::string(r.Path)});
  });
  return out;
}
std::vector<std::string> songNames(SongTable& t, RootField field, const std::string* root) {
  std::vector<std::string> out;
  for (const auto& s : songs(t, field, root)) out.push_back(s.name);
  return out;
}

// Four inputs must be refused: a missing file, a plain text file, a real database whose only table
// is named Songs, and a folder. Each error must contain its message part and the path.
TEST(SongTableOpen, RefusesWhatIsNoSongTableAndCreatesNothing) {
  TempFolder temp;
  const fs::path missing = temp.path() / "BaseSong.db";
  const fs::path text = temp.path() / "text.db";
  std::ofstream(text) << "not a database at all, just some words long enough for a header";
  const fs::path other = temp.path() / "other.db";
  {
    // The braces close this connection before OpenSongTable reads the file.
    SQLite::Database db(other.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE Songs (FPath TEXT)");
  }
  struct Case {
    fs::path file;
    const char* message;
  };
  for (const Case& c : {Case{missing, "Не найдена таблица песен"}, Case{text, "не является"},
                        Case{other, "нет таблицы песен"}, Case{temp.path(), "Не найдена"}}) {
    SCOPED_TRACE(c.file.string());
    try {
      OpenSongTable(c.file);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
      EXPECT_THAT(e.what(), HasSubstr(c.file.string()));
    }
  }
  // A failed open of a missing path must not leave a new file behind.
  EXPECT_FALSE(fs::exists(missing));
}

// A second connection holds an exclusive transaction, so reading through the table must throw
// after waiting. The message must say the table is busy and name its path.
TEST_F(BaseTest, LockedTableFailsAfterTheBusyWait) {
  auto table = open();
  SQLite::Database other(tablePath().string(), SQLite::OPEN_READWRITE);
  other.exec("BEGIN EXCLUSIVE");
  try {
    table->Locate("\\A.MP3");
    ADD_FAILURE() << "read a locked table";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("занята другой программой"));
    EXPECT_THAT(e.what(), HasSubstr(tablePath().string()));
  }
  // Opening the table anew while the lock is held throws as well.
  EXPECT_THROW(OpenSqliteSongTable(tablePath(), 50), std::runtime_error);
  // Once the other connection rolls back, the same table object reads again. Locate is false only
  // because the table is empty.
  other.exec("ROLLBACK");
  EXPECT_FALSE(table->Locate("\\A.MP3"));
}

// The list fixes the expected order. Empty text comes first, then a space, then punctuation and
// digits. Digits compare as text, so "10" sorts before "9". Latin letters come before Cyrillic.
// Within one spelling, the capitalised form comes first. All Е words come before any Ё word, and a
// longer text follows its prefix ("Жук" before "ЖУК2").
TEST(RussianOrder, SortsAsARussianReaderExpects) {
  // Each text sorts before the next.
  const std::vector<std::string> ordered = {
      "",     " z",      "!",       "1",   "10",  "9",  "apple", "Banana", "banana", "cherry",
      "Zulu", "Абрикос", "абрикос", "Ель", "ель", "Ёж", "ёлка",  "Жук",    "ЖУК2",   "Ягода"};
  // Each adjacent pair is checked both ways, so the comparison must be antisymmetric as well as
  // ordered.
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    SCOPED_TRACE(ordered[i] + " < " + ordered[i + 1]);
    EXPECT_LT(CompareRussian(W(ordered[i]), W(ordered[i + 1])), 0);
    EXPECT_GT(CompareRussian(W(ordered[i + 1]), W(ordered[i])), 0);
  }
  EXPECT_EQ(CompareRussian(W("Ёлка"), W("Ёлка")), 0);
}

// Ten categories include a duplicate "Рок", empty text and "Eлка" spelled with a Latin E. The SQL
// insert adds an eleventh row whose category is NULL. The roots must hold one empty root, no
// duplicates, and "Eлка" among the Latin words.
TEST_F(BaseTest, RootsAreDistinctInRussianOrderWithOneEmptyRoot) {
  auto t = open();
  int n = 0;
  for (const char* c : {"Рок", "jazz", "Ёлка", "Eлка", "Поп", "Рок", "", "2000s", "Jazz", "Ель"})
    addRow(*t, "\\" + std::to_string(++n) + ".MP3", "x", W(c));
  sql("INSERT INTO BaseSong (FPath, FName) VALUES ('\\NULL.MP3', 'y')");
  EXPECT_THAT(utf8(t->SelectRoots(RootField::Category)),
              ElementsAre("", "2000s", "Eлка", "Jazz", "jazz", "Ель", "Ёлка", "Поп", "Рок"));
  const std::string empty;
  // The empty root lists both the row with empty text ("x") and the row with NULL ("y").
  EXPECT_THAT(songNames(*t, RootField::Category, &empty), ElementsAre("x", "y"));
}

// Categories with single quotes, double quotes and an OR clause must each select exactly the one
// song whose name equals that category.
TEST_F(BaseTest, RootWithQuotesListsItsSongs) {
  auto t = open();
  const std::vector<std::string> categories = {"Rock'n'Roll", "Хиты \"Ретро\"", "a\" OR \"1\"=\"1",
                                               "Поп"};
  int n = 0;
  for (const auto& c : categories) addRow(*t, "\\" + std::to_string(++n) + ".MP3", W(c), W(c));
  for (const auto& c : categories) {
    const std::string root = W(c);
    EXPECT_THAT(songNames(*t, RootField::Category, &root), ElementsAre(root)) << c;
  }
}

// Date roots put NULL and empty text under one empty root, then ascend by date. The time is added
// only when it is not midnight. A and F share the same day and so share one root.
TEST_F(BaseTest, DateRootsShowTheTimeOnlyWhenThereIsOne) {
  auto t = open();
  const double day = EncodeDateTime(2023, 3, 1);
  const double noon = EncodeDateTime(2023, 3, 1, 12, 30, 5);
  const double earlier = EncodeDateTime(2019, 12, 31);
  for (auto [path, value] : {std::pair{"\\A.MP3", day}, std::pair{"\\B.MP3", noon},
                             std::pair{"\\C.MP3", earlier}, std::pair{"\\F.MP3", day}}) {
    t->Append();
    t->SetText("FPath", path);
    t->SetText("FName", path);
    t->SetDateTime("FDateAdd", value);
    t->Post();
  }
  sql("INSERT INTO BaseSong (FPath, FName, FDateAdd) VALUES ('\\D.MP3', '\\D.MP3', NULL), "
      "('\\E.MP3', '\\E.MP3', '')");
  auto roots = t->SelectRoots(RootField::DateAdd);
  EXPECT_THAT(roots, ElementsAre("", "31.12.2019", "01.03.2023", "01.03.2023 12:30:05"));
  const std::vector<std::vector<std::string>> expected = {
      {"\\D.MP3", "\\E.MP3"}, {"\\C.MP3"}, {"\\A.MP3", "\\F.MP3"}, {"\\B.MP3"}};
  // expected[i] lines up with roots[i]. Each root text, fed back to SelectSongs, must select
  // exactly its rows.
  for (std::size_t i = 0; i < roots.size(); ++i)
    EXPECT_THAT(songNames(*t, RootField::DateAdd, &roots[i]), ElementsAreArray(expected[i]))
        << roots[i];
}

// Locate matches the path exactly, so a spelling that differs only in case is not found. Column
// names given to the readers ignore case ("fname"). A row holding only a path reads as empty text,
// 0 and false, and an unknown column throws.
TEST_F(BaseTest, CursorLocatesExactlyAndReadsEmptyColumnsAsNothing) {
  auto t = open();
  // First on an empty table returns false.
  EXPECT_FALSE(t->First());
  addRow(*t, "\\ROCK\\SONG.MP3", "Upper");
  addRow(*t, "\\rock\\song.mp3", "Lower");
  sql("INSERT INTO BaseSong (FPath) VALUES ('\\EMPTY.MP3')");
  EXPECT_EQ(t->RowCount(), 3);
  ASSERT_TRUE(t->First());
  EXPECT_EQ(t->AsText("FName"), "Upper");
  ASSERT_TRUE(t->Locate("\\rock\\song.mp3"));
  EXPECT_EQ(t->AsText("fname"), "Lower");
  EXPECT_FALSE(t->Locate("\\Rock\\Song.mp3"));
  EXPECT_EQ(t->AsText("FName"), "Lower") << "a failed locate keeps the current row";
  ASSERT_TRUE(t->Locate("\\EMPTY.MP3"));
  EXPECT_EQ(t->AsText("FName"), "");
  EXPECT_EQ(t->AsDateTime("FTime"), 0);
  EXPECT_EQ(t->AsInteger("FStartVol"), 0);
  EXPECT_FALSE(t->AsBoolean("FNoAutoMix"));
  EXPECT_THROW(t->AsText("FNoSuchColumn"), std::runtime_error);
}

// Two columns the table does not know are added first. Editing a row must keep their values (5 and
// 'kept'), and a new row must get the column default 3 and a NULL note. Setting such a column
// through the cursor throws.
TEST_F(BaseTest, UnknownColumnsKeepTheirDefaultsAndValues) {
  sql("ALTER TABLE BaseSong ADD COLUMN FRating INTEGER NOT NULL DEFAULT 3");
  sql("ALTER TABLE BaseSong ADD COLUMN FNote TEXT");
  auto t = open();
  addRow(*t, "\\NEW.MP3", "New");
  sql("UPDATE BaseSong SET FRating = 5, FNote = 'kept'");
  ASSERT_TRUE(t->Locate("\\NEW.MP3"));
  t->Edit();
  t->SetText("FName", "Changed");
  t->Post();
  addRow(*t, "\\SECOND.MP3", "Second");
  // A separate connection reads the stored values raw, in rowid order.
  SQLite::Database db(tablePath().string());
  SQLite::Statement q(db, "SELECT FName, FRating, IFNULL(FNote, '-') FROM BaseSong ORDER BY rowid");
  std::vector<std::string> rows;
  while (q.executeStep())
    rows.push_back(q.getColumn(0).getString() + "/" + q.getColumn(1).getString() + "/" +
                   q.getColumn(2).getString());
  EXPECT_THAT(rows, ElementsAre("Changed/5/kept", "Second/3/-"));
  EXPECT_THROW(t->SetText("FRating", "1"), std::runtime_error) << "only known columns are set";
}

// This table is built with plain sqlite3: the table name and columns differ in case, some columns
// have no type, and there are extra Id and BLOB columns. The values mix storage kinds: integer
// 1990, text '75', 'True' and '', and real 0.0025. The typed readers must still coerce each one,
// and Append must still work.
TEST(SongTableForeign, TableMadeByAnotherClientWorks) {
  TempFolder temp;
  const fs::path file = temp.path() / "BaseSong.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  const std::string name = W("Песня");
  const std::string setup =
      "CREATE TABLE basesong (Id INTEGER PRIMARY KEY, fname, FPATH TEXT, FArtist VARCHAR(48), "
      "FCategory, FStyle, FMood, FSex, FDayPart, FLanguage, FTime, FStartTime, FFadeInLen, "
      "FFadeOutLen, FMixIn, FMixOut, FAbort, FIntro, FOutro, FProtect, FStartVol, FEndVol, "
      "FDateAdd, FNoAutoMix BOOLEAN, Extra BLOB DEFAULT x'00');"
      "INSERT INTO basesong (fname, FPATH, FCategory, FStartVol, FNoAutoMix, FTime) VALUES "
      "('" +
      name +
      "', '\\A.MP3', 1990, '75', 'True', 0.0025);"
      "INSERT INTO basesong (FPATH, fname, FCategory, FDateAdd) VALUES ('\\B.MP3', '', '', '');";
  ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  // The table named "basesong" in lower case is accepted as the song table.
  auto t = OpenSongTable(file);
  EXPECT_THAT(t->SelectRoots(RootField::Category), ElementsAre("", "1990"));
  EXPECT_THAT(t->SelectRoots(RootField::DateAdd), ElementsAre(""));
  const std::string root = "1990";
  EXPECT_THAT(songNames(*t, RootField::Category, &root), ElementsAre(name));
  ASSERT_TRUE(t->Locate("\\A.MP3"));
  EXPECT_EQ(t->AsInteger("FStartVol"), 75);
  EXPECT_TRUE(t->AsBoolean("FNoAutoMix"));
  EXPECT_DOUBLE_EQ(t->AsDateTime("FTime"), 0.0025);
  ASSERT_TRUE(t->Locate("\\B.MP3"));
  EXPECT_EQ(t->AsDateTime("FDateAdd"), 0);
  t->Append();
  t->SetText("FPath", "\\C.MP3");
  t->Post();
  EXPECT_EQ(t->RowCount(), 3);
}

}  // namespace
}  // namespace kvx::test
