/*
 * Checks that CutUtf8 limits a text to a count of characters, never cutting a multi-byte UTF-8
 * sequence.
 */
#include "common/utf8_cut.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

TEST(CutUtf8, CountsCharactersNotBytes) {
  EXPECT_EQ(CutUtf8("abcdef", 3), "abc");
  EXPECT_EQ(CutUtf8("ab", 3), "ab");
  EXPECT_EQ(CutUtf8("", 0), "");
  EXPECT_EQ(CutUtf8("абвгд", 2), "аб");
  // "€" is three bytes but counts as one character, so a limit of 2 keeps "a€" whole.
  EXPECT_EQ(CutUtf8("a€b", 2), "a€");
  EXPECT_EQ(CutUtf8("абв", 0), "");
}

}  // namespace
}  // namespace kvx
