/*
 * Checks the table of single-byte code pages. FindCodePage must find each listed DOS and Windows
 * page and return nullptr for any other number. CodePageTables must list the pages in rising
 * order. Each table's upper half must map bytes 0x80–0xFF to the right UTF-16 unit, with 0 for a
 * byte the page leaves unassigned. The 1251 table is also compared with the CP1251 converter and,
 * when iconv is available, every table with the system's iconv.
 */
#include "common/code_pages.h"

#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "support/iconv_reference.h"

namespace kvx {
namespace {

TEST(CodePages, KnowsTheDosAndWindowsPagesInOrder) {
  for (std::uint16_t page :
       {437, 737, 775, 850,  852,  855,  857,  858,  860,  861,  862,  863,  864, 865,
        866, 869, 874, 1125, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    const CodePageTable* table = FindCodePage(page);
    ASSERT_NE(table, nullptr) << page;
    EXPECT_EQ(table->codePage, page);
  }
  // Numbers outside the single-byte list give nullptr instead of a nearby or default table.
  for (std::uint16_t page : {0, 1, 932, 1200, 65001, 4242}) EXPECT_EQ(FindCodePage(page), nullptr);
  const auto tables = CodePageTables();
  // Comparing neighbours with a strict less-than proves both the ascending order and that no page
  // appears twice.
  for (std::size_t i = 1; i < tables.size(); ++i)
    EXPECT_LT(tables[i - 1].codePage, tables[i].codePage);
}

TEST(CodePages, MapsBytesToTheirCharacters) {
  struct Case {
    std::uint16_t page;
    unsigned char byte;
    char16_t unit;
  };
  for (const Case& c : std::initializer_list<Case>{{866, 0x80, u'А'},
                                                   {866, 0xAF, u'п'},
                                                   {866, 0xE0, u'р'},
                                                   {866, 0xF0, u'Ё'},
                                                   {866, 0xFC, u'№'},
                                                   {1125, 0xF4, u'Є'},
                                                   {437, 0x80, u'Ç'},
                                                   {437, 0xE1, u'ß'},
                                                   {850, 0x9B, u'ø'},
                                                   {858, 0xD5, u'€'},
                                                   {1252, 0x80, u'€'},
                                                   {1252, 0x81, 0},
                                                   {1250, 0x8A, u'Š'},
                                                   {1251, 0x98, 0}}) {
    // A table stores only the upper half, so a byte is looked up at byte - 0x80: 0xF0 in page 866
    // reads upper[0x70]. An expected unit of 0 means the page has no character for that byte, as
    // with 0x81 in 1252.
    EXPECT_EQ(FindCodePage(c.page)->upper[c.byte - 0x80], c.unit) << c.page << ' ' << +c.byte;
  }
}

TEST(CodePages, Cp1251TableAgreesWithTheConverter) {
  const CodePageTable* table = FindCodePage(1251);
  // Every upper byte except 0x98 goes through the converter one byte at a time, and its first
  // UTF-16 unit must match the table.
  for (int b = 0x80; b < 0x100; ++b) {
    if (b == 0x98) continue;  // unassigned; the converter keeps it as U+0098
    EXPECT_EQ(table->upper[b - 0x80], Cp1251ToUtf16(std::string(1, static_cast<char>(b)))[0]);
  }
}

#ifdef KVX_TEST_HAS_ICONV
// Built only when KVX_TEST_HAS_ICONV is defined. It then checks all 128 upper bytes of every table
// against the unit iconv gives for that page.
TEST(CodePages, AgreeWithTheSystemsIconv) {
  for (const CodePageTable& table : CodePageTables())
    for (int b = 0x80; b < 0x100; ++b)
      EXPECT_EQ(table.upper[b - 0x80], test::IconvUnitOf(table.codePage, b))
          << table.codePage << ' ' << b;
}
#endif

}  // namespace
}  // namespace kvx
