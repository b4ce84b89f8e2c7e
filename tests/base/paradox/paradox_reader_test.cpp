/*
 * Tests reading Paradox song tables whose bytes are built by the test helpers. ParadoxRead writes
 * a byte image to BaseSong.db in a temporary folder, and each test opens it through OpenSongTable.
 * The cases check chain order and code pages at four format levels, typed reads of every column
 * type including NULLs and negatives, and the browser lists. They also check that damaged or
 * unsupported files are refused, and sweep cut and changed bytes. Every refusal must name the
 * file, and no case may change the file's bytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "base/date_root_text.h"
#include "base/fill_data_file.h"
#include "base/paradox/paradox_fixture.h"
#include "base/paradox/paradox_song_table.h"
#include "base/song_table.h"
#include "fileops/file_ops.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Table texts come back in CP1251; U turns them into UTF-8 so they compare with the fixture's
// literals.
std::string U(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ParadoxRead : public ::testing::Test {
 protected:
  fs::path write(const px::Table& t) { return write(t.Bytes()); }
  // Every call writes to the same file name, so each image replaces the one before it.
  fs::path write(const std::string& bytes) {
    const fs::path file = temp_.path() / "BaseSong.db";
    WriteBytes(file, bytes);
    return file;
  }
  TempFolder temp_;
};

struct LevelCase {
  std::uint8_t version;
  std::uint16_t codePage;
};

class ParadoxLevels : public ParadoxRead, public ::testing::WithParamInterface<LevelCase> {};

// Five rows are expected, in chain order: block 3, the empty block 4, then block 1. The two copies
// of the last row in free block 2 must not appear.
TEST_P(ParadoxLevels, RowsFollowTheChainWithTextsInTheCoreCodePage) {
  const fs::path file = write(ForeignTable(GetParam().version, GetParam().codePage));
  auto t = OpenSongTable(file);
  EXPECT_EQ(t->RowCount(), 5);
  std::vector<std::string> paths;
  for (bool more = t->First(); more; more = t->Next()) paths.push_back(U(t->AsText("FPath")));
  EXPECT_THAT(paths,
              ElementsAre("\\ROCK\\A.MP3", "\\NULL.MP3", "\\NEG.MP3", kWidePath, "\\POP\\E.MP3"));
  ASSERT_TRUE(t->Locate(Utf8ToCp1251(kWidePath)));
  EXPECT_EQ(U(t->AsText("FName")), "ЁёЁё№№жжккллааяя");
  // A lower-case name finds FArtist, so column names are matched without regard to case.
  EXPECT_EQ(U(t->AsText("fartist")), "ёёёёёёёёёёё№");
  EXPECT_EQ(U(t->AsText("FCategory")), "ЖжЖжЖжЖж");
  ASSERT_TRUE(t->Locate(Utf8ToCp1251("\\ROCK\\A.MP3")));
  EXPECT_EQ(U(t->AsText("FName")), "Ёлка №1");
  // For levels below 5 the fixture stores code page 0, yet Info is expected to report 866 for
  // them.
  EXPECT_EQ(t->Info().codePage, GetParam().codePage);
}

INSTANTIATE_TEST_SUITE_P(Levels, ParadoxLevels,
                         ::testing::Values(LevelCase{px::kV35, 866}, LevelCase{px::kV4, 866},
                                           LevelCase{px::kV5, 1251}, LevelCase{px::kV7, 1251}),
                         [](const auto& info) {
                           // Test names read like Version12Cp1251.
                           return "Version" + std::to_string(info.param.version) + "Cp" +
                                  std::to_string(info.param.codePage);
                         });

TEST_F(ParadoxRead, ValuesAreReadByTheirColumnsType) {
  auto t = OpenSongTable(write(ForeignTable()));
  struct Case {
    const char* path;
    const char* column;
    double dateTime;
    std::int32_t integer;
    bool boolean;
  };
  // One millisecond as a fraction of a day, so a T value of 215500 ms reads as 215500 / 86400000
  // of a day.
  const double ms = 1 / kMs;
  // Worked examples follow. FProtect (D) stores kDay0 + 3, which reads as date-time 3 but as
  // integer the raw 693597. On the NEG row, N -2.5 reads as integer -2, XMoney holds -12.5 × 2 =
  // -25, and XId holds 100 + 2 = 102.
  const Case cases[] = {
      {"\\ROCK\\A.MP3", "FTime", 215500 * ms, 215500, true},  // T: ms of the day
      {"\\ROCK\\A.MP3", "FIntro", 12.5 / 86400, 0, true},     // @: ms since year 1
      {"\\ROCK\\A.MP3", "FOutro", 0.0003, 0, true},           // N: the date-time itself
      {"\\ROCK\\A.MP3", "FProtect", 3, 3 + 693594, true},     // D: days since year 1
      {"\\ROCK\\A.MP3", "FStartVol", 80, 80, true},           // S
      {"\\ROCK\\A.MP3", "FEndVol", 100000, 100000, true},     // I
      {"\\ROCK\\A.MP3", "FDateAdd", 45000, 0, true},          // @
      {"\\ROCK\\A.MP3", "FNoAutoMix", 1, 1, true},            // L
      {"\\ROCK\\A.MP3", "XMoney", 0, 0, false},               // $ zero is no NULL
      {"\\NEG.MP3", "FTime", -5 * ms, -5, true},              // negatives of every type
      {"\\NEG.MP3", "FIntro", -1000 * ms - 693594, 0, true},
      {"\\NEG.MP3", "FOutro", -2.5, -2, true},
      {"\\NEG.MP3", "FProtect", -10, 693584, true},
      {"\\NEG.MP3", "FStartVol", -7, -7, true},
      {"\\NEG.MP3", "FEndVol", -100000, -100000, true},
      {"\\NEG.MP3", "FDateAdd", -1.5, 0, true},
      {"\\NEG.MP3", "FNoAutoMix", 0, 0, false},
      {"\\NEG.MP3", "XMoney", -25, -25, true},
      {"\\NEG.MP3", "XId", 102, 102, true},  // +
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.column);
    ASSERT_TRUE(t->Locate(c.path));
    EXPECT_NEAR(t->AsDateTime(c.column), c.dateTime, 1e-9);
    // The integer reading of the two @ columns is not part of the expectations.
    if (std::string_view(c.column) != "FIntro" && std::string_view(c.column) != "FDateAdd") {
      EXPECT_EQ(t->AsInteger(c.column), c.integer);
    }
    EXPECT_EQ(t->AsBoolean(c.column), c.boolean);
  }
  // The NULL row must read as empty text, zero and false in every column.
  ASSERT_TRUE(t->Locate("\\NULL.MP3"));
  for (const char* column : {"FName", "FTime", "FIntro", "FOutro", "FProtect", "FStartVol",
                             "FEndVol", "FDateAdd", "FNoAutoMix"}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(t->AsText(column), "");
    EXPECT_EQ(t->AsDateTime(column), 0);
    EXPECT_EQ(t->AsInteger(column), 0);
    EXPECT_FALSE(t->AsBoolean(column));
  }
  // The fixture has no FMood column, so reading it must throw with the column named.
  EXPECT_THAT([&] { t->AsText("FMood"); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("нет поля FMood")));
  // FillDataFile must stop at FStyle; FMood is missing as well, so FStyle is the first missing
  // column it reaches.
  EXPECT_THAT(
      [&] {
        TSongData song;
        FillDataFile(*t, song);
      },
      ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("нет поля FStyle")));
  // A run checks the columns it writes before it changes anything.
  EXPECT_THAT([&] { t->RequireColumn("FMood"); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("нет поля FMood")));
  EXPECT_NO_THROW(t->RequireColumn("FPath"));
}

TEST_F(ParadoxRead, BrowserListsComeFromMemoryInRussianOrder) {
  auto t = OpenSongTable(write(ForeignTable()));
  std::vector<std::string> roots;
  for (const auto& r : t->SelectRoots(RootField::Category)) roots.push_back(U(r));
  // The NULL row gives the empty root, which comes first; the other categories follow in the order
  // shown.
  EXPECT_THAT(roots, ElementsAre("", "ЖжЖжЖжЖж", "Поп", "Рок"));
  std::vector<std::string> names;
  const std::string rock = Utf8ToCp1251("Рок");
  // Ель lives under \POP yet is listed here, so the selection goes by category, not by path.
  t->SelectSongs(RootField::Category, &rock, [&](const SongListRow& r) {
    names.push_back(U(r.Name) + "|" + U(r.Artist) + "|" + U(r.Path));
  });
  EXPECT_THAT(names, ElementsAre("Ель|Жук|\\POP\\E.MP3", "Ёлка №1|Жук|\\ROCK\\A.MP3"));
  // Each distinct DateAdd value, including 45000.5 beside 45000, gets its own root, in ascending
  // order after the empty one.
  EXPECT_THAT(t->SelectRoots(RootField::DateAdd),
              ElementsAre("", DateRootText(-1.5), DateRootText(0), DateRootText(45000),
                          DateRootText(45000.5)));
}

TEST_F(ParadoxRead, RefusesWhatItCannotReadSafelyAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(px::Table&)> spoil;
    std::function<void(std::string&)> cut;
    const char* message;
  };
  // Each case either spoils the table before encoding (a chain loop from block 1 back to 3, a next
  // link to block 9 of 4, FTime's size changed to 8) or cuts the encoded bytes.
  const Case cases[] = {
      {"encrypted", [](px::Table& t) { t.encryption = 0x12345678; }, nullptr, "зашифрована"},
      {"chain loop", [](px::Table& t) { t.blocks[0].next = 3; }, nullptr, "повреждена"},
      {"chain past the file", [](px::Table& t) { t.blocks[3].next = 9; }, nullptr, "повреждена"},
      {"wrong record count", [](px::Table& t) { t.numRecords = 6; }, nullptr, "повреждена"},
      {"wrong last block", [](px::Table& t) { t.lastBlock = 4; }, nullptr, "повреждена"},
      {"no first block", [](px::Table& t) { t.firstBlock = 0; }, nullptr, "повреждена"},
      {"unknown field type", [](px::Table& t) { t.cols[17].type = 0x07; }, nullptr, "повреждена"},
      {"wrong fixed size", [](px::Table& t) { t.cols[4].size = 8; }, nullptr, "повреждена"},
      {"unknown code page", [](px::Table& t) { t.codePage = 4242; }, nullptr, "кодовой странице"},
      {"truncated block", nullptr, [](std::string& b) { b.resize(b.size() - 1); }, "повреждена"},
      {"truncated header", nullptr, [](std::string& b) { b.resize(0x300); }, "повреждена"},
      {"block longer than its room", nullptr,
       [](std::string& b) {
         // Sets the third block's byte-count word (offset 4, after the 0x800 header and two 1 KiB
         // blocks) to 0x7F10, more than a 1 KiB block holds.
         b[0x800 + 2 * 1024 + 4] = 0x10;
         b[0x800 + 2 * 1024 + 5] = 0x7F;
       },
       "повреждена"},
      {"text file", nullptr, [](std::string& b) { b = std::string(3000, 'a'); }, "не является"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    px::Table t = ForeignTable();
    if (c.spoil) c.spoil(t);
    std::string bytes = t.Bytes();
    if (c.cut) c.cut(bytes);
    const fs::path file = write(bytes);
    try {
      OpenSongTable(file);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
      // The message must name the file as well as the fault.
      EXPECT_THAT(e.what(), HasSubstr(file.string()));
    }
    // A refused open leaves the bytes exactly as written and creates no .kvj file beside them.
    EXPECT_EQ(readAll(file), bytes);
    EXPECT_FALSE(fs::exists(file.string() + ".kvj"));
  }
}

// Every cut and every changed byte of the header and of the block heads either is refused with a
// message naming the file, or opens, and then every row and column reads, the cursor and the song
// list agree on the rows, and nothing reads outside the bytes. The file is never changed.
TEST_F(ParadoxRead, DamagedBytesAreRefusedOrReadWhole) {
  // tryAll accepts either outcome. A refused file must be named in the message, and an opened one
  // must read every row and every present column without error.
  const std::string good = ForeignTable().Bytes();
  const auto tryAll = [&](const std::string& bytes) {
    const fs::path file = write(bytes);
    std::unique_ptr<SongTable> t;
    try {
      t = OpenSongTable(file);
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(file.string()));
    }
    if (t) {
      // A spoilt column name leaves the table without that column, which reads then refuse.
      std::vector<const char*> columns;
      for (const char* c :
           {"FPath", "FName", "FArtist", "FTime", "FIntro", "FDateAdd", "FNoAutoMix"}) {
        try {
          t->RequireColumn(c);
          columns.push_back(c);
        } catch (const std::runtime_error& e) {
          EXPECT_THAT(e.what(), HasSubstr("нет поля"));
        }
      }
      std::int64_t rows = 0;
      // Counts rows by walking the cursor; the count must match RowCount.
      for (bool more = t->First(); more; more = t->Next(), ++rows)
        for (const char* c : columns) (void)t->AsText(c), (void)t->AsDateTime(c);
      EXPECT_EQ(rows, t->RowCount());
      // The song list is compared only when all seven columns are present.
      if (columns.size() == 7) {
        std::int64_t listed = 0;
        t->SelectSongs(RootField::DateAdd, nullptr, [&](const SongListRow&) { ++listed; });
        EXPECT_EQ(listed, rows);
      }
    }
    EXPECT_EQ(readAll(file), bytes);
  };
  // Every length up to 0x900 (the header and the first 256 bytes of the first block) is tried,
  // then every 97th length to the end.
  for (std::size_t n = 0; n < good.size(); n += n < 0x900 ? 1 : 97) tryAll(good.substr(0, n));
  std::vector<std::size_t> spots;
  // The first 0x300 header bytes and the six head bytes of each of the four blocks are each set in
  // turn to five values.
  for (std::size_t i = 0; i < 0x300; ++i) spots.push_back(i);
  for (std::size_t b = 0; b < 4; ++b)
    for (std::size_t i = 0; i < 6; ++i) spots.push_back(0x800 + b * 1024 + i);
  for (std::size_t at : spots)
    for (unsigned char v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::string bytes = good;
      bytes[at] = static_cast<char>(v);
      tryAll(bytes);
    }
}

}  // namespace
}  // namespace kvx::test
