/*
 * Creates a fresh song base in each of the two table formats and checks, through the table's Info,
 * that the column list matches one expected schema in order, with the type text that format
 * reports, and that the table starts empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/song_base.h"
#include "base/song_table.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

// A new base's table is what the playout system reads: every column in its place, of its type.
TEST(NewSongTableTest, HasEveryColumnInItsPlaceAndType) {
  // One column's name with its expected type text under SQLite and under Paradox.
  struct Column {
    const char* name;
    const char* sqlite;
    const char* paradox;
  };
  const Column kColumns[] = {
      {"FPath", "TEXT", "A255"},    {"FName", "TEXT", "A48"},       {"FArtist", "TEXT", "A48"},
      {"FCategory", "TEXT", "A48"}, {"FStyle", "TEXT", "A48"},      {"FMood", "TEXT", "A48"},
      {"FSex", "TEXT", "A32"},      {"FDayPart", "TEXT", "A32"},    {"FLanguage", "TEXT", "A32"},
      {"FTime", "REAL", "T"},       {"FStartTime", "REAL", "T"},    {"FFadeInLen", "REAL", "T"},
      {"FFadeOutLen", "REAL", "T"}, {"FMixIn", "REAL", "T"},        {"FMixOut", "REAL", "T"},
      {"FAbort", "REAL", "T"},      {"FIntro", "REAL", "T"},        {"FOutro", "REAL", "T"},
      {"FProtect", "REAL", "T"},    {"FStartVol", "INTEGER", "I"},  {"FEndVol", "INTEGER", "I"},
      {"FDateAdd", "REAL", "@"},    {"FNoAutoMix", "INTEGER", "L"},
  };
  for (TableFormat format : {TableFormat::Sqlite, TableFormat::Paradox}) {
    SCOPED_TRACE(format == TableFormat::Sqlite ? "SQLite" : "Paradox");
    // Each format gets its own temporary folder, so the two bases never share a BaseSong.db.
    TempFolder temp;
    CreateSongBase(temp.path(), format);
    const SongTableInfo info = OpenSongTable(temp.path() / "BaseSong.db")->Info();
    std::vector<std::string> have, want;
    // Name and type are joined into one string per column, so a mismatch prints both and any
    // difference in order fails the comparison.
    for (const SongTableColumnInfo& c : info.columns) have.push_back(c.name + " " + c.type);
    for (const Column& c : kColumns)
      want.push_back(std::string(c.name) + " " +
                     (format == TableFormat::Sqlite ? c.sqlite : c.paradox));
    EXPECT_EQ(have, want);
    EXPECT_EQ(info.rows, 0);
  }
}

}  // namespace
}  // namespace kvx::test
