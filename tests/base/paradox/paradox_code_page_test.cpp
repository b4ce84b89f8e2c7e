/*
 * Tests CodePageTexts, the converter between a table's code page and CP1251. One Cyrillic phrase
 * is checked both ways in three code pages. Page 437 shows unmappable characters becoming '?', and
 * unsupported page numbers yield no converter. Where iconv is available, every high byte of every
 * known table is compared with the result iconv gives.
 */
#include "base/paradox/paradox_code_page.h"

#include <gtest/gtest.h>

#include "common/code_pages.h"
#include "common/cp1251.h"
#include "support/iconv_reference.h"

namespace kvx::paradox {
namespace {

TEST(ParadoxCodePage, ConvertsCyrillicBothWays) {
  struct Case {
    std::uint16_t page;
    std::string inPage;  // "Ёлка №5 Тест" in the code page
  };
  for (const Case& c : std::initializer_list<Case>{{866,
                                                    "\xF0\xAB\xAA\xA0 \xFC"
                                                    "5 \x92\xA5\xE1\xE2"},
                                                   {1251, Utf8ToCp1251("Ёлка №5 Тест")},
                                                   {855,
                                                    "\x85\xD0\xC6\xA0 \xEF"
                                                    "5 \xE6\xA8\xE3\xE5"}}) {
    // For returns an empty value for pages it cannot convert; the ASSERT stops the test before
    // that value is dereferenced.
    auto texts = CodePageTexts::For(c.page);
    ASSERT_TRUE(texts) << c.page;
    EXPECT_EQ(texts->codePage(), c.page);
    EXPECT_EQ(texts->FromCp1251(Utf8ToCp1251("Ёлка №5 Тест")), c.inPage) << c.page;
    // The round trip back to UTF-8 must give the original phrase.
    EXPECT_EQ(Cp1251ToUtf8(texts->ToCp1251(c.inPage)), "Ёлка №5 Тест");
  }
  // A character one side lacks becomes "?"; ASCII passes unchanged.
  EXPECT_EQ(CodePageTexts::For(437)->ToCp1251("\x80\x9B AZ"), "?? AZ");
  EXPECT_EQ(CodePageTexts::For(437)->FromCp1251(Utf8ToCp1251("Ж az")), "? az");
}

TEST(ParadoxCodePage, RefusesCodePagesItHasNoTableOf) {
  for (std::uint16_t page : {0, 932, 4242, 65001}) EXPECT_FALSE(CodePageTexts::For(page)) << page;
}

#ifdef KVX_TEST_HAS_ICONV
// Every byte of every table both ways, as converting each character with iconv gives it.
TEST(ParadoxCodePage, ConvertsAsTheSystemsIconvDoes) {
  for (const CodePageTable& table : CodePageTables()) {
    // The conversion target is CP1251 itself, so that table is skipped.
    if (table.codePage == 1251) continue;
    auto texts = CodePageTexts::For(table.codePage);
    ASSERT_TRUE(texts);
    // Only bytes 0x80 to 0xFF are checked; the lower half is the ASCII range covered above.
    for (int b = 0x80; b < 0x100; ++b) {
      const std::string byte(1, static_cast<char>(b));
      const char16_t unit = test::IconvUnitOf(table.codePage, b);
      // A zero unit from the iconv helper is expected to come out as '?'.
      EXPECT_EQ(texts->ToCp1251(byte), std::string(1, unit ? Cp1251FromUnit(unit) : '?'))
          << table.codePage << ' ' << b;
      // The reverse direction treats the byte as a CP1251 character, looks up its byte in the
      // table's page through iconv, and expects '?' when there is none.
      const auto back = test::IconvByteOf(table.codePage, Cp1251ToUtf16(byte)[0]);
      EXPECT_EQ(texts->FromCp1251(byte), std::string(1, back.value_or('?')))
          << table.codePage << ' ' << b;
    }
  }
}
#endif

}  // namespace
}  // namespace kvx::paradox
