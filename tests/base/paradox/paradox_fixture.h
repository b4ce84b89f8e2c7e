#pragma once
// A song table in Paradox bytes as another program leaves it: blocks out of physical order, a
// partly filled and an empty block in the chain, a free block, NULLs and negatives in every
// numeric type, full-width Cyrillic texts, durations in four column types and unknown columns
// of every other type.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/paradox/paradox_bytes.h"
#include "common/cp1251.h"

namespace kvx::test {

// The CP1251 text of `utf8` in `codePage` (1251, or 866 for DOS tables).
inline std::string InCodePage(std::string_view utf8, std::uint16_t codePage) {
  std::string text = Utf8ToCp1251(utf8);
  if (codePage == 1251) return text;
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    unsigned char d = b;
    if (b >= 0xC0 && b <= 0xEF) d = static_cast<unsigned char>(b - 0x40);  // А..п
    if (b >= 0xF0) d = static_cast<unsigned char>(b - 0x10);               // р..я
    if (b == 0xA8) d = 0xF0;                                               // Ё
    if (b == 0xB8) d = 0xF1;                                               // ё
    if (b == 0xB9) d = 0xFC;                                               // №
    c = static_cast<char>(d);
  }
  return text;
}

// Day numbers and milliseconds of the format for a date-time `d` (days since 30 Dec 1899).
inline constexpr double kDay0 = 693594;
inline constexpr double kMs = 86400000;

// A path exactly as wide as FPath (24 characters).
inline const std::string kWidePath = "\\ЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁ.MP3";

struct ForeignRow {
  std::string path, name, artist, category;                                       // UTF-8
  std::string time, intro, outro, protect, startVol, endVol, dateAdd, noAutoMix;  // stored bytes
};

inline std::vector<px::Col> ForeignColumns() {
  return {{"FPath", 0x01, 24},    {"FName", 0x01, 16},   {"FArtist", 0x01, 12},
          {"FCategory", 0x01, 8}, {"FTime", 0x14, 4},    {"FIntro", 0x15, 8},
          {"FOutro", 0x06, 8},    {"FProtect", 0x02, 4}, {"FStartVol", 0x03, 2},
          {"FEndVol", 0x04, 4},   {"FDateAdd", 0x15, 8}, {"FNoAutoMix", 0x09, 1},
          {"XId", 0x16, 4},       {"XMemo", 0x0C, 11},   {"XBcd", 0x17, 4},
          {"XBytes", 0x18, 3},    {"XMoney", 0x05, 8},   {"XNote", 0x01, 6}};
}

// The bytes of the unknown columns of row `i`: values another program wrote and nobody touches.
inline std::string ForeignTail(int i) {
  using namespace px;
  std::string tail = Int(100 + i, 4);
  tail += "m" + std::string(10, '\0');  // a memo held whole in its leader: "m"
  tail += std::string(16, static_cast<char>(0xC0 + i)) + "\x05";
  tail += std::string("\xAB\xCD", 2) + static_cast<char>(i);
  tail += Dbl(-12.5 * i);
  tail += Alpha("n" + std::to_string(i), 6);
  return tail;
}

inline std::vector<ForeignRow> ForeignRows() {
  using namespace px;
  return {
      {"\\ROCK\\A.MP3", "Ёлка №1", "Жук", "Рок", Int(215500, 4), Dbl((kDay0 + 12.5 / 86400) * kMs),
       Dbl(0.0003), Int(static_cast<std::int64_t>(kDay0) + 3, 4), Int(80, 2), Int(100000, 4),
       Dbl((kDay0 + 45000) * kMs), Bool(true)},
      {"\\NULL.MP3", "", "", "", Null(4), Null(8), Null(8), Null(4), Null(2), Null(4), Null(8),
       Null(1)},
      {"\\NEG.MP3", "минус", "Я", "Поп", Int(-5, 4), Dbl(-1000), Dbl(-2.5),
       Int(static_cast<std::int64_t>(kDay0) - 10, 4), Int(-7, 2), Int(-100000, 4),
       Dbl((kDay0 - 1.5) * kMs), Bool(false)},
      // Texts exactly as wide as their columns, so no NUL ends them.
      {kWidePath, "ЁёЁё№№жжккллааяя", "ёёёёёёёёёёё№", "ЖжЖжЖжЖж", Int(0, 4), Dbl(kDay0 * kMs),
       Dbl(0), Int(static_cast<std::int64_t>(kDay0), 4), Int(0, 2), Int(0, 4), Dbl(kDay0 * kMs),
       Bool(false)},
      {"\\POP\\E.MP3", "Ель", "Жук", "Рок", Int(1000, 4), Null(8), Null(8), Null(4), Int(1, 2),
       Int(-1, 4), Dbl((kDay0 + 45000.5) * kMs), Null(1)},
  };
}

inline std::string ForeignRecord(const ForeignRow& r, int i, std::uint16_t codePage) {
  using namespace px;
  return Alpha(InCodePage(r.path, codePage), 24) + Alpha(InCodePage(r.name, codePage), 16) +
         Alpha(InCodePage(r.artist, codePage), 12) + Alpha(InCodePage(r.category, codePage), 8) +
         r.time + r.intro + r.outro + r.protect + r.startVol + r.endVol + r.dateAdd + r.noAutoMix +
         ForeignTail(i);
}

// Chain: block 3 (three rows) -> block 4 (empty) -> block 1 (two rows); block 2 is free.
inline px::Table ForeignTable(std::uint8_t version = px::kV7, std::uint16_t codePage = 1251) {
  px::Table t;
  t.cols = ForeignColumns();
  t.version = version;
  t.codePage = version >= 5 ? codePage : 0;
  t.autoIncrement = 104;
  const auto rows = ForeignRows();
  std::vector<std::string> recs;
  for (std::size_t i = 0; i < rows.size(); ++i)
    recs.push_back(ForeignRecord(rows[i], static_cast<int>(i), codePage));
  t.blocks.resize(4);
  t.blocks[2] = {4, 0, {recs[0], recs[1], recs[2]}, "stale bytes after the records"};
  t.blocks[3] = {1, 3, {}, std::string(40, 'x')};
  t.blocks[0] = {0, 4, {recs[3], recs[4]}, {}};
  t.blocks[1] = {0, 0, {recs[4], recs[4]}, {}};  // free: its records are not the table's
  t.firstBlock = 3;
  t.lastBlock = 1;
  t.numRecords = 5;
  t.firstFreeBlock = 2;
  return t;
}

// The same rows in blocks that follow each other in the file, none empty and none free: the shape
// every reader understands.
inline px::Table PlainForeignTable() {
  px::Table t = ForeignTable();
  const auto rows = ForeignRows();
  std::vector<std::string> recs;
  for (std::size_t i = 0; i < rows.size(); ++i)
    recs.push_back(ForeignRecord(rows[i], static_cast<int>(i), 1251));
  t.blocks = {{2, 0, {recs[0], recs[1], recs[2]}, {}}, {0, 1, {recs[3], recs[4]}, {}}};
  t.firstBlock = 1;
  t.lastBlock = 2;
  t.firstFreeBlock = 0;
  return t;
}

}  // namespace kvx::test
