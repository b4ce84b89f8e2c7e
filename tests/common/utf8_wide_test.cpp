#include "common/utf8_wide.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(Utf8ToWide, DecodesWholeTextsOrNothing) {
  struct Case {
    std::string_view in;
    std::u16string out;
  } cases[] = {
      {"\xD0\x96", u"Ж"},
      {"\xE2\x82\xAC", u"€"},
      {"Plain ASCII", u"Plain ASCII"},
      {"Рок-н-ролл", u"Рок-н-ролл"},
      {"", u""},
      {"\xD0", u""},         // cut short
      {"abc\xE2\x82", u""},  // cut short in a three-byte form
      {"\xD0"
       "A",
       u""},  // no continuation byte
      {"\xE2"
       "A\xAC",
       u""},
      {"\xF0\x9F\x8E\xB5", u""},  // four bytes read as a three-byte form and a stray byte
      {"\xC1\xBF", u"\x7F"},      // lead bytes are not checked further
      {std::string_view("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
}

TEST(Utf8ToWideBuffer, CountsUnitsPlusOneAndCutsAtTheCapacity) {
  struct Case {
    std::string_view src;
    std::uint32_t max;
    std::uint32_t result;
    std::u16string written;  // up to the terminating zero
  } cases[] = {
      {"abc", 4, 4, u"abc"},
      {"abcdef", 3, 3, u"ab"},  // the last unit that fits gives way to the zero
      {"abc", 1, 1, u""},
      {"\xD0\x96\xD0\x96", 2, 2, u"Ж"},
      {"", 4, 0, u""},
      {"abc", 0, kUtf8Failure, u""},  // no room for the zero
      {"a\xD0", 4, kUtf8Failure, u""},
  };
  for (const auto& c : cases) {
    char16_t dest[8];
    std::fill(std::begin(dest), std::end(dest), u'#');
    std::uint32_t r =
        Utf8ToWideBuffer(dest, c.max, c.src.data(), static_cast<std::uint32_t>(c.src.size()));
    EXPECT_EQ(r, c.result) << c.src << " max " << c.max;
    if (r != kUtf8Failure && r > 0) {
      EXPECT_EQ(std::u16string(dest, r - 1), c.written);
      EXPECT_EQ(dest[r - 1], u'\0');
      EXPECT_EQ(dest[c.max], u'#') << "wrote past the capacity";
    }
  }
  EXPECT_EQ(Utf8ToWideBuffer(nullptr, 0, nullptr, 0), 0u);
}

}  // namespace
}  // namespace kvx
