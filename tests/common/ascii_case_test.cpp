#include "common/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace kvx {
namespace {

// Only a-z change: CP1251 letters (а = E0, А = C0) and bytes next to the Latin ranges stay.
TEST(AsciiCase, FoldsTheLatinLettersAlone) {
  struct Case {
    std::string in, upper;
  } cases[] = {
      {"BaseSong.db", "BASESONG.DB"},
      {"az@[`{AZ09", "AZ@[`{AZ09"},
      {"\xE0\xE1.mp3", "\xE0\xE1.MP3"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpperAscii(c.in), c.upper) << c.in;
    EXPECT_TRUE(SameIgnoringAsciiCase(c.in, c.upper)) << c.in;
  }
  EXPECT_EQ(LowerAscii('Q'), 'q');
  EXPECT_EQ(LowerAscii('\xC0'), '\xC0');
}

TEST(AsciiCase, NamesDifferingInMoreThanLatinCaseDiffer) {
  struct Case {
    const char* a;
    const char* b;
  } cases[] = {
      {"FPath", "FPat"},        // length
      {"\xE0", "\xC0"},         // а and А in CP1251
      {"a[", "A{"},             // [ and { are 32 apart but no letters
      {"song.MP3", "song.MP4"}  // a byte other than a letter
  };
  for (const Case& c : cases) EXPECT_FALSE(SameIgnoringAsciiCase(c.a, c.b)) << c.a << " " << c.b;
}

}  // namespace
}  // namespace kvx
