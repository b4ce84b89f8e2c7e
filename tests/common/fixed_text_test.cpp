/*
 * Checks FixedText<N>, a fixed-capacity text that quietly cuts anything longer than N bytes on
 * construction and assignment. It must stay trivially copyable and must handle being assigned a
 * view of its own contents.
 */
#include "common/fixed_text.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "common/cp1251.h"

namespace kvx {
namespace {

TEST(FixedText, CutsOnAssignmentAndNeverRefuses) {
  struct Case {
    std::string_view in;
    std::string_view kept;
  } cases[] = {{"abcdef", "abcd"}, {"abcd", "abcd"}, {"ab", "ab"}, {"", ""}};
  for (const auto& c : cases) {
    FixedText<4> t = c.in;
    EXPECT_EQ(t.view(), c.kept);
    t = "zz";
    t = c.in;
    EXPECT_EQ(t.str(), c.kept);
  }
  // Capacity counts CP1251 bytes, one per Cyrillic letter.
  FixedText<3> cyr(Utf8ToCp1251("Ёжик"));
  EXPECT_EQ(Cp1251ToUtf8(cyr.view()), "Ёжи");
}

TEST(FixedText, StaysPlainAndSurvivesItsOwnView) {
  static_assert(std::is_trivially_copyable_v<FixedText<64>>);
  FixedText<8> t("abcdef");
  // The source view points into t's own storage, so the assignment must still leave exactly
  // "cdef".
  t = t.view().substr(2);
  EXPECT_EQ(t, "cdef");
  // A copy keeps its own bytes; a later change to t must not reach it.
  FixedText<8> copy = t;
  t = "x";
  EXPECT_EQ(copy, "cdef");
  EXPECT_TRUE(FixedText<8>().empty());
}

}  // namespace
}  // namespace kvx
