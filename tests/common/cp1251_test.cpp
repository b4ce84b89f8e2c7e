#include "common/cp1251.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(Cp1251, RoundTripsEveryByteThroughUtf16AndUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf16ToCp1251(Cp1251ToUtf16(all)), all);
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Cp1251, ConvertsCyrillicAndMarksMissingCharacters) {
  EXPECT_EQ(Utf8ToCp1251("Ёж ё €"), "\xA8\xE6 \xB8 \x88");
  EXPECT_EQ(Cp1251ToUtf8("\xCF\xEE\xEF"), "Поп");
  EXPECT_EQ(Utf8ToCp1251("日本"), "??");
  EXPECT_EQ(Utf8ToCp1251("a\xF0\x9F\x8E\xB5z"), "a?z");  // one character beyond the BMP
  EXPECT_EQ(Utf8ToCp1251("a\xD0z"), "a?z");              // a broken sequence
  EXPECT_EQ(Utf16ToCp1251(u"\U0001F3B5"), "?");
  // Overlong forms of "/" and "." stay unknown characters.
  EXPECT_EQ(Utf8ToCp1251("\xC0\xAF\xE0\x80\xAE\xF0\x80\x80\xAE"), "????");
}

}  // namespace
}  // namespace kvx
