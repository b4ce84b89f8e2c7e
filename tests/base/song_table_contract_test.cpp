// What the runs rely on from a song table, checked against both engines alike.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/date_root_text.h"
#include "base/fill_data_file.h"
#include "base/paradox/pxlib_reader.h"
#include "base/song_base.h"
#include "base/song_columns.h"
#include "base/song_table.h"
#include "base/store_song.h"
#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/upper_text.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Tag types that only carry the table format, so one typed suite runs every test against both
// engines.
struct SqliteEngine {
  static constexpr TableFormat kFormat = TableFormat::Sqlite;
};
struct ParadoxEngine {
  static constexpr TableFormat kFormat = TableFormat::Paradox;
};

template <typename Engine>
class SongTableContract : public ::testing::Test {
 protected:
  // Each test starts from a new, empty song base in its own folder, created in the engine's
  // format.
  void SetUp() override { CreateSongBase(temp_.path(), Engine::kFormat); }
  fs::path tablePath() const { return temp_.path() / "BaseSong.db"; }
  std::unique_ptr<SongTable> open() { return OpenSongTable(tablePath()); }
  // Text comes in UTF-8 and is stored in 1251. FDateAdd is set only when nonzero, so the default
  // of 0 leaves the column as the engine fills it.
  static void add(SongTable& t, std::string_view path, std::string_view name,
                  std::string_view category = "", double dateAdd = 0) {
    t.Append();
    t.SetText("FPath", Utf8ToCp1251(path));
    t.SetText("FName", Utf8ToCp1251(name));
    t.SetText("FCategory", Utf8ToCp1251(category));
    if (dateAdd != 0) t.SetDateTime("FDateAdd", dateAdd);
    t.Post();
  }
  // Collects the names SelectSongs hands to the callback, in its order; a null root means every
  // song.
  static std::vector<std::string> names(SongTable& t, RootField field, const std::string* root) {
    std::vector<std::string> out;
    t.SelectSongs(field, root, [&](const SongListRow& r) { out.push_back(Cp1251ToUtf8(r.Name)); });
    return out;
  }
  TempFolder temp_;
};

using Engines = ::testing::Types<SqliteEngine, ParadoxEngine>;
class EngineNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    // Names each instance of the typed suite after its engine.
    return std::is_same_v<T, SqliteEngine> ? "Sqlite" : "Paradox";
  }
};
TYPED_TEST_SUITE(SongTableContract, Engines, EngineNames);

TYPED_TEST(SongTableContract, RootsAndSongsInRussianOrder) {
  auto t = this->open();
  int n = 0;
  for (const char* c : {"Рок", "jazz", "Ёлка", "Eлка", "Поп", "Рок", "", "2000s", "Jazz", "Ель"})
    this->add(*t, "\\" + std::to_string(++n) + ".MP3", std::string("песня ") + c, c);
  std::vector<std::string> roots;
  for (const auto& r : t->SelectRoots(RootField::Category)) roots.push_back(Cp1251ToUtf8(r));
  // Roots come out once each, with the duplicate "Рок" merged. The empty category is first, digits
  // before letters, Latin before Cyrillic, a capital before the same word in lower case, and Е
  // before Ё.
  EXPECT_THAT(roots, ElementsAre("", "2000s", "Eлка", "Jazz", "jazz", "Ель", "Ёлка", "Поп", "Рок"));
  const std::string rock = Utf8ToCp1251("Рок");
  EXPECT_THAT(this->names(*t, RootField::Category, &rock), ElementsAre("песня Рок", "песня Рок"));
  // With no root, songs follow the same order by category, and both songs of the duplicated
  // category are kept.
  EXPECT_THAT(this->names(*t, RootField::Category, nullptr),
              ElementsAre("песня ", "песня 2000s", "песня Eлка", "песня Jazz", "песня jazz",
                          "песня Ель", "песня Ёлка", "песня Поп", "песня Рок", "песня Рок"));
}

TYPED_TEST(SongTableContract, DateRootsInDateOrderWithTheirSongs) {
  auto t = this->open();
  const double day = EncodeDateTime(2023, 3, 1), noon = EncodeDateTime(2023, 3, 1, 12, 30, 5);
  const double earlier = EncodeDateTime(2019, 12, 31);
  this->add(*t, "\\A.MP3", "A", "", day);
  this->add(*t, "\\B.MP3", "B", "", noon);
  this->add(*t, "\\C.MP3", "C", "", earlier);
  this->add(*t, "\\D.MP3", "D");
  this->add(*t, "\\F.MP3", "F", "", day);
  const auto roots = t->SelectRoots(RootField::DateAdd);
  // A root at midnight shows only the date, others add the time; the song without a date gives the
  // empty root first. Roots go in date order, not text order, so 2019 precedes 2023.
  EXPECT_THAT(roots, ElementsAre("", "31.12.2019", "01.03.2023", "01.03.2023 12:30:05"));
  // A and F share the same day and so the same root.
  const std::vector<std::vector<std::string>> expected = {{"D"}, {"C"}, {"A", "F"}, {"B"}};
  for (std::size_t i = 0; i < roots.size(); ++i)
    EXPECT_THAT(this->names(*t, RootField::DateAdd, &roots[i]), ElementsAreArray(expected[i]));
}

TYPED_TEST(SongTableContract, CursorLocatesExactlyAndStepsInTableOrder) {
  auto t = this->open();
  EXPECT_FALSE(t->First());
  this->add(*t, "\\ROCK\\SONG.MP3", "Upper");
  this->add(*t, "\\rock\\song.mp3", "Lower");
  this->add(*t, "\\ROCK\\SONG.MP3", "Second with the same path");
  this->add(*t, "\\EMPTY.MP3", "");
  EXPECT_EQ(t->RowCount(), 4);
  std::vector<std::string> order;
  for (bool more = t->First(); more; more = t->Next()) order.push_back(t->AsText("FName"));
  EXPECT_THAT(order, ElementsAre("Upper", "Lower", "Second with the same path", ""));
  // Two rows share a path, and Locate must find the first of them; it also tells case apart.
  ASSERT_TRUE(t->Locate("\\ROCK\\SONG.MP3"));
  EXPECT_EQ(t->AsText("FName"), "Upper") << "the first row with the path";
  ASSERT_TRUE(t->Locate("\\rock\\song.mp3"));
  EXPECT_FALSE(t->Locate("\\Rock\\Song.mp3"));
  EXPECT_EQ(t->AsText("FName"), "Lower") << "a failed locate keeps the current row";
  ASSERT_TRUE(t->Locate("\\EMPTY.MP3"));
  // The row added with an empty name and no other values reads back as zero and false.
  EXPECT_EQ(t->AsDateTime("FTime"), 0);
  EXPECT_EQ(t->AsInteger("FStartVol"), 0);
  EXPECT_FALSE(t->AsBoolean("FNoAutoMix"));
  EXPECT_THROW(t->AsText("FNoSuchColumn"), std::runtime_error);
  EXPECT_THROW(t->SetText("FName", "x"), std::runtime_error) << "not in edit state";
}

// What an undone run relies on: a row's stored values, NULLs included, go back unchanged, and a
// deleted row is gone while the others keep their places and values.
TYPED_TEST(SongTableContract, StoredValuesGoBackUnchangedAndDeletedRowsAreGone) {
  // Captures every song column in its stored form, NULLs included, in kSongColumns order.
  auto stored = [](SongTable& t) {
    std::vector<StoredValue> values;
    for (const SongColumn& c : kSongColumns) values.push_back(t.AsStored(c.name));
    return values;
  };
  auto paths = [](SongTable& t) {
    std::vector<std::string> out;
    for (bool more = t.First(); more; more = t.Next()) out.push_back(t.AsText("FPath"));
    return out;
  };
  TSongData full;
  full.Path = "\\FULL.MP3";
  full.Title = Utf8ToCp1251("Полная");
  full.Intro = 12.345;
  full.StartVol = -3;
  full.NoAutoMix = true;
  std::vector<std::vector<StoredValue>> before;
  {
    auto t = this->open();
    StoreSong(*t, full, ReplacePolicy::KeepFileAndRow);
    // Left sparse so that restoring must bring NULLs back, not zeros.
    this->add(*t, "\\SPARSE.MP3", "");  // every other column NULL
    // Enough rows for several blocks of a Paradox table, so that one empties.
    for (int i = 0; i < 40; ++i) this->add(*t, "\\" + std::to_string(i) + ".MP3", "n");
    this->add(*t, "\\1.MP3", "twin");  // found once the first row of its path is gone
    // Each row is overwritten by WriteFileIntoBase and then restored from the captured values
    // through SetStored and Post.
    for (const char* path : {"\\FULL.MP3", "\\SPARSE.MP3"}) {
      ASSERT_TRUE(t->Locate(path));
      before.push_back(stored(*t));
      t->Edit();
      TSongData other;
      other.Path = path;
      other.Title = "x";
      other.Time = 99;
      WriteFileIntoBase(*t, other);
      ASSERT_TRUE(t->Locate(path));
      ASSERT_NE(stored(*t), before.back());
      t->Edit();
      for (std::size_t i = 0; i < kSongColumns.size(); ++i)
        t->SetStored(kSongColumns[i].name, before.back()[i]);
      t->Post();
    }
    t->BeginTransaction();
    for (int i = 0; i < 40; ++i)
      if (i % 3 != 0 || (i > 9 && i < 30)) {
        ASSERT_TRUE(t->Locate("\\" + std::to_string(i) + ".MP3"));
        t->Delete();
        EXPECT_THROW(t->Edit(), std::runtime_error) << "no current row after a delete";
      }
    t->CommitTransaction();
    ASSERT_TRUE(t->Locate("\\1.MP3"));
    EXPECT_EQ(t->AsText("FName"), "twin");
    ASSERT_TRUE(t->Locate("\\39.MP3"));
    EXPECT_EQ(t->AsText("FPath"), "\\39.MP3");
    // A row added after the deletes must go to the end of the order, after the twin.
    this->add(*t, "\\LAST.MP3", "after the deletes");
  }
  auto t = this->open();
  EXPECT_THAT(paths(*t),
              ElementsAre("\\FULL.MP3", "\\SPARSE.MP3", "\\0.MP3", "\\3.MP3", "\\6.MP3", "\\9.MP3",
                          "\\30.MP3", "\\33.MP3", "\\36.MP3", "\\39.MP3", "\\1.MP3", "\\LAST.MP3"));
  ASSERT_TRUE(t->Locate("\\FULL.MP3"));
  EXPECT_EQ(stored(*t), before[0]);
  ASSERT_TRUE(t->Locate("\\SPARSE.MP3"));
  EXPECT_EQ(stored(*t), before[1]);
  EXPECT_EQ(t->AsStored("FTime").kind, StoredValue::Kind::Null);
  EXPECT_FALSE(t->Locate("\\2.MP3"));
  ASSERT_TRUE(t->Locate("\\1.MP3"));
  EXPECT_EQ(t->AsText("FName"), "twin");
  ASSERT_TRUE(t->Locate("\\36.MP3"));
  EXPECT_EQ(t->AsText("FName"), "n");
  // For Paradox, pxlib must also count 12 rows after the deletes emptied whole blocks.
  if constexpr (TypeParam::kFormat == TableFormat::Paradox) {
    const PxlibTable read = ReadWithPxlib(this->tablePath());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.rows.size(), 12u);
  }
}

TYPED_TEST(SongTableContract, ASongSurvivesStoringAndReadingToTheMillisecond) {
  TSongData song;
  // As the imports hand it over: upper-cased.
  song.Path = UpperText(Utf8ToCp1251("\\рок\\Ёлка №1.mp3"));
  song.Title = Utf8ToCp1251("Ёлка — ЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁ");
  song.Artist = Utf8ToCp1251("Жуки");
  song.Category = "Rock";
  song.Style = song.Mood = song.Sex = song.Language = song.DayPart = "x";
  // The times cover one millisecond, 1.999 s and 86399.5 s, the last half-second of a day; each
  // must come back within 1e-6.
  const double times[] = {215.5, 0.001, 1.999, 2, 3, 4, 5, 12.5, 30.25, 86399.5};
  double* fields[] = {&song.Time,  &song.StartTime, &song.FadeInLen, &song.FadeOutLen,
                      &song.MixIn, &song.MixOut,    &song.Abort,     &song.Intro,
                      &song.Outro, &song.Protect};
  for (std::size_t i = 0; i < 10; ++i) *fields[i] = times[i];
  song.StartVol = -20;
  song.EndVol = 100;
  song.NoAutoMix = true;
  {
    auto t = this->open();
    StoreTransaction transaction(*t);
    EXPECT_EQ(StoreSong(*t, song, ReplacePolicy::KeepFileRewriteRow), StoreOutcome::Added);
    transaction.Commit();
  }
  auto t = this->open();
  ASSERT_TRUE(t->Locate(UpperText(song.Path.str())));
  TSongData back;
  FillDataFile(*t, back);
  EXPECT_EQ(back.Path.str(), UpperText(song.Path.str()));
  // The title is cut to 48 bytes of 1251 text, one byte per character.
  EXPECT_EQ(back.Title.str(), song.Title.str().substr(0, 48));
  EXPECT_EQ(back.Artist.str(), song.Artist.str());
  for (std::size_t i = 0; i < 10; ++i) {
    const double* backFields[] = {&back.Time,  &back.StartTime, &back.FadeInLen, &back.FadeOutLen,
                                  &back.MixIn, &back.MixOut,    &back.Abort,     &back.Intro,
                                  &back.Outro, &back.Protect};
    EXPECT_NEAR(*backFields[i], times[i], 1e-6) << i;
  }
  EXPECT_EQ(back.StartVol, -20);
  EXPECT_EQ(back.EndVol, 100);
  // Adding a song sets its date to today, and a later rewrite keeps that date.
  EXPECT_EQ(back.DateAdd, TodayDate());
  EXPECT_TRUE(back.NoAutoMix);

  song.NoAutoMix = false;
  song.Artist = "Other";
  // KeepFileAndRow leaves the existing row alone, while ReplaceFileAndRow rewrites it in place, so
  // the table still holds one row.
  EXPECT_EQ(StoreSong(*t, song, ReplacePolicy::KeepFileAndRow), StoreOutcome::Left);
  EXPECT_EQ(StoreSong(*t, song, ReplacePolicy::ReplaceFileAndRow), StoreOutcome::Rewritten);
  auto again = this->open();
  ASSERT_TRUE(again->Locate(UpperText(song.Path.str())));
  EXPECT_EQ(again->AsText("FArtist"), "Other");
  EXPECT_FALSE(again->AsBoolean("FNoAutoMix"));
  EXPECT_EQ(again->AsDateTime("FDateAdd"), TodayDate()) << "an update keeps the date";
  EXPECT_EQ(again->RowCount(), 1);
}

TYPED_TEST(SongTableContract, RowsOfATransactionAreSeenAtOnceAndKeptAtItsCommit) {
  auto t = this->open();
  t->BeginTransaction();
  // Transactions do not nest, so a second begin throws.
  EXPECT_THROW(t->BeginTransaction(), std::runtime_error);
  for (int i = 0; i < 300; ++i) this->add(*t, "\\" + std::to_string(i) + ".MP3", "n");
  // Rows added in the transaction are visible to this handle before the commit; another handle
  // sees all 300 only after it.
  EXPECT_TRUE(t->Locate("\\299.MP3"));
  t->CommitTransaction();
  EXPECT_EQ(this->open()->RowCount(), 300);
  const SongTableInfo info = t->Info();
  EXPECT_TRUE(info.writable);
  EXPECT_EQ(info.rows, 300);
  // Info reports the writable state, the row count and 23 columns.
  EXPECT_EQ(info.columns.size(), 23u);
}

TYPED_TEST(SongTableContract, ARolledBackTransactionLeavesTheFileAsItWas) {
  auto t = this->open();
  this->add(*t, "\\KEPT.MP3", "kept");
  const std::string before = ReadAll(this->tablePath());
  t->BeginTransaction();
  for (int i = 0; i < 300; ++i) this->add(*t, "\\" + std::to_string(i) + ".MP3", "n");
  ASSERT_TRUE(t->Locate("\\KEPT.MP3"));
  t->Edit();
  t->SetText("FName", "changed");
  t->Post();
  EXPECT_TRUE(t->Locate("\\299.MP3"));  // seen inside the transaction
  // The rollback undoes the 300 added rows and the edit in memory, and the file must match its
  // bytes from before the transaction.
  t->RollbackTransaction();
  EXPECT_FALSE(t->Locate("\\299.MP3"));
  ASSERT_TRUE(t->Locate("\\KEPT.MP3"));
  EXPECT_EQ(t->AsText("FName"), "kept");
  EXPECT_EQ(t->RowCount(), 1);
  EXPECT_EQ(ReadAll(this->tablePath()), before);
  // The table goes on as usual afterwards.
  t->BeginTransaction();
  this->add(*t, "\\NEW.MP3", "new");
  t->CommitTransaction();
  EXPECT_EQ(this->open()->RowCount(), 2);
}

// A dry run's transaction sees its own rows but only reads the file: another writer goes on
// meanwhile, and the rollback shows the file as that writer left it.
TYPED_TEST(SongTableContract, ADryTransactionOnlyReadsTheFile) {
  auto t = this->open();
  this->add(*t, "\\KEPT.MP3", "kept");
  // A dry transaction also blocks BeginTransaction, and it cannot be committed.
  t->BeginDryTransaction();
  EXPECT_THROW(t->BeginTransaction(), std::runtime_error);
  this->add(*t, "\\DRY.MP3", "dry");
  ASSERT_TRUE(t->Locate("\\KEPT.MP3"));
  t->Edit();
  t->SetText("FName", "changed");
  t->Post();
  EXPECT_TRUE(t->Locate("\\DRY.MP3"));
  EXPECT_EQ(t->RowCount(), 2);
  {
    // Another handle commits while the dry transaction is open, which must not block it.
    auto other = this->open();
    StoreTransaction transaction(*other);
    this->add(*other, "\\OTHER.MP3", "other");
    transaction.Commit();
  }
  // Until its rollback, the dry run keeps the rows it read, plus its own changes.
  EXPECT_FALSE(t->Locate("\\OTHER.MP3")) << "the dry run sees the file as it read it";
  EXPECT_THROW(t->CommitTransaction(), std::runtime_error);
  t->RollbackTransaction();
  EXPECT_FALSE(t->Locate("\\DRY.MP3"));
  ASSERT_TRUE(t->Locate("\\KEPT.MP3"));
  EXPECT_EQ(t->AsText("FName"), "kept");
  // After the rollback, the handle sees the file as the other writer left it: KEPT and OTHER, two
  // rows.
  EXPECT_TRUE(t->Locate("\\OTHER.MP3"));
  EXPECT_EQ(this->open()->RowCount(), 2);
}

TEST(ParadoxMadeTable, AnIndependentReaderSeesTheStoredRows) {
  TempFolder temp;
  CreateSongBase(temp.path(), TableFormat::Paradox);
  {
    auto t = OpenSongTable(temp.path() / "BaseSong.db");
    // Each StoreSong here runs outside a transaction, and the handle is destroyed before pxlib
    // reads the file.
    for (int i = 0; i < 20; ++i) {
      TSongData song;
      song.Path = "\\S\\" + std::to_string(i) + ".MP3";
      song.Title = Utf8ToCp1251("Песня №" + std::to_string(i));
      song.Time = 100 + i;
      song.StartVol = -i;
      StoreSong(*t, song, ReplacePolicy::KeepFileRewriteRow);
    }
  }
  const PxlibTable read = ReadWithPxlib(temp.path() / "BaseSong.db");
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.rows.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const auto& row = read.rows[static_cast<std::size_t>(i)];
    EXPECT_EQ(row.at("FPath"), "\\S\\" + std::to_string(i) + ".MP3");
    EXPECT_EQ(row.at("FName"), Utf8ToCp1251("Песня №" + std::to_string(i)));
    // pxlib reports FTime as whole milliseconds: 101 seconds are 101000.
    EXPECT_EQ(row.at("FTime"), std::to_string((100 + i) * 1000));
    if (i != 0) {  // the reader takes a zero of this type for NULL
      EXPECT_EQ(row.at("FStartVol"), std::to_string(-i));
    }
  }
}

}  // namespace
}  // namespace kvx::test
