/*
 * Tests FillDataFile, which copies the row under the table's cursor into a TSongData record. Rows
 * are put in place either through the fixture's second SQL connection or through the table's own
 * Append, Set and Post calls. The cursor is then moved with First or Locate before each
 * FillDataFile call. The three cases cover a fully populated row, a sparse row read into a record
 * that still holds an earlier row, and a table that lacks most columns.
 */
#include "base/fill_data_file.h"

#include <gtest/gtest.h>

#include "base/base_fixture.h"
#include "common/cp1251.h"
#include "common/date_time.h"

namespace kvx::test {
namespace {

// Texts are inserted and compared as CP1251 bytes, so UTF-8 literals are converted first.
std::string W(std::string_view utf8) { return Utf8ToCp1251(utf8); }
std::string num(double v) {
  char text[40];
  // %.17g prints enough digits for a double to round-trip, so the value read back can be compared
  // closely with the one inserted.
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

class FillDataFileTest : public BaseTest {};

TEST_F(FillDataFileTest, ReadsEveryColumnIntoTheRecord) {
  const double intro = SecondsToTime(12.5);
  const double date = EncodeDateTime(2021, 6, 15, 9, 30);
  // The path is inserted in lower case and the name is 60 characters long, so the expectations
  // below show that the path is upper-cased and the title is cut to 48 characters.
  sql("INSERT INTO BaseSong VALUES ('" + W("music\\рок\\song.mp3") + "', '" + std::string(60, 'n') +
      "', 'Artist', 'Cat', 'Style', 'Mood', 'Sex', 'Day', 'Lang', " +
      "0.0025, 0.00001, 0.00002, 0.00003, 0.00004, 0.00005, 0.00006, " + num(intro) +
      ", 0.00007, -0.5, 80, -3, " + num(date) + ", 1)");
  auto t = open();
  ASSERT_TRUE(t->First());
  TSongData s;
  FillDataFile(*t, s);
  EXPECT_EQ(s.Path, W("MUSIC\\РОК\\SONG.MP3"));
  EXPECT_EQ(s.Title, std::string(48, 'n'));
  EXPECT_EQ(s.Artist, "Artist");
  EXPECT_EQ(s.Category, "Cat");
  EXPECT_EQ(s.Style, "Style");
  EXPECT_EQ(s.Mood, "Mood");
  EXPECT_EQ(s.Sex, "Sex");
  EXPECT_EQ(s.DayPart, "Day");
  EXPECT_EQ(s.Language, "Lang");
  // Time columns hold fractions of a day that are read back in seconds: 0.0025 × 86400 = 216 and
  // 0.00001 × 86400 = 0.864. Protect is stored as -0.5 and is expected to read back as 0.
  const struct {
    double TSongData::*field;
    double seconds;
  } times[] = {{&TSongData::Time, 216},        {&TSongData::StartTime, 0.864},
               {&TSongData::FadeInLen, 1.728}, {&TSongData::FadeOutLen, 2.592},
               {&TSongData::MixIn, 3.456},     {&TSongData::MixOut, 4.32},
               {&TSongData::Abort, 5.184},     {&TSongData::Outro, 6.048},
               {&TSongData::Protect, 0}};
  for (const auto& c : times) EXPECT_NEAR(s.*c.field, c.seconds, 1e-6);
  EXPECT_NEAR(s.Intro, 12.5, 1e-9);
  EXPECT_EQ(s.StartVol, 80);
  EXPECT_EQ(s.EndVol, -3);
  EXPECT_NEAR(s.DateAdd, date, 1e-6);
  EXPECT_TRUE(s.NoAutoMix);
}

TEST_F(FillDataFileTest, EmptyRowAfterAFullOneLeavesNothingBehind) {
  auto t = open();
  TSongData full;
  full.Path = "\\FULL.MP3";
  full.Title = "Full";
  full.Mood = "Calm";
  full.Time = 200;
  full.EndVol = 5;
  full.DateAdd = 44000;
  full.NoAutoMix = true;
  t->Append();
  t->SetText("FPath", full.Path);
  t->SetText("FName", full.Title);
  t->SetText("FMood", full.Mood);
  t->SetDateTime("FTime", SecondsToTime(full.Time));
  t->SetInteger("FEndVol", full.EndVol);
  t->SetDateTime("FDateAdd", full.DateAdd);
  t->SetBoolean("FNoAutoMix", true);
  t->Post();
  // Only FPath is given, so every other column of this row is NULL.
  sql("INSERT INTO BaseSong (FPath) VALUES ('\\EMPTY.MP3')");

  TSongData s;
  ASSERT_TRUE(t->Locate("\\FULL.MP3"));
  FillDataFile(*t, s);
  EXPECT_EQ(s, full);
  ASSERT_TRUE(t->Locate("\\EMPTY.MP3"));
  // The record still holds the full row here; the comparison below needs every field back at its
  // default.
  FillDataFile(*t, s);
  TSongData expected;
  expected.Path = "\\EMPTY.MP3";
  EXPECT_EQ(s, expected);
}

// The table keeps only three columns, in its own order. Values read before the failure stay in the
// record, while Mood shows that the record was cleared before any column was read.
TEST_F(FillDataFileTest, MissingColumnFailsAtItsStep) {
  sql("DROP TABLE BaseSong; CREATE TABLE BaseSong (FCategory TEXT, FPath TEXT, FArtist TEXT)");
  sql("INSERT INTO BaseSong VALUES ('Cat', '\\a.mp3', 'Art')");
  auto t = open();
  ASSERT_TRUE(t->First());
  TSongData s;
  s.Mood = "old";
  EXPECT_THROW(FillDataFile(*t, s), std::runtime_error);
  EXPECT_EQ(s.Category, "Cat");
  // The lower-case path inserted above comes back upper-cased.
  EXPECT_EQ(s.Path, "\\A.MP3");
  EXPECT_EQ(s.Artist, "Art");
  EXPECT_EQ(s.Mood, "") << "the record is reset first";
}

}  // namespace
}  // namespace kvx::test
