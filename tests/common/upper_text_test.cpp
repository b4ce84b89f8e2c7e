/*
 * Checks that UpperText and UpperChar upper-case CP1251 text, changing exactly the bytes that
 * appear in kLowerLetters and not in kUpperLetters.
 */
#include "common/upper_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/cp1251.h"

namespace kvx {
namespace {

TEST(UpperText, UpperCasesLatinAndRussianThroughTheTables) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Hello, Мир! 42", "HELLO, МИР! 42"},
      {"ёжик и Ёлка", "ЁЖИК И ЁЛКА"},
      {"їжак є", "ЇЖАК Є"},
      {"і ґ ў ђ", "і ґ ў ђ"},  // not in the tables
      {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"абвгдежзийклмнопрстуфхцчшщъыьэюя", "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
      {"\\ROCK\\Song_01.mp3", "\\ROCK\\SONG_01.MP3"},
      {"", ""},
  };
  // The cases are written in UTF-8 and converted to CP1251 and back, because the functions work on
  // single CP1251 bytes.
  for (const auto& c : cases) EXPECT_EQ(Cp1251ToUtf8(UpperText(Utf8ToCp1251(c.in))), c.out) << c.in;
}

TEST(UpperText, ChangesExactlyTheLowerLettersOfTheTable) {
  int changed = 0;
  for (int b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    // '\0' is excluded because strchr treats the terminator as part of the string and would report
    // every table as containing it.
    bool lower = c != '\0' && std::strchr(kLowerLetters, c) != nullptr &&
                 std::strchr(kUpperLetters, c) == nullptr;
    EXPECT_EQ(UpperChar(c) != c, lower) << b;
    changed += UpperChar(c) != c;
  }
  // The cases above show the 26 Latin letters, the 32 letters from а to я plus ё, and ї and є
  // changing, which accounts for all 61.
  EXPECT_EQ(changed, 26 + 33 + 2);
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // No byte, including zero, is dropped or expanded, so the length of all 256 bytes is kept.
  EXPECT_EQ(UpperText(all).size(), 256u);
}

}  // namespace
}  // namespace kvx
