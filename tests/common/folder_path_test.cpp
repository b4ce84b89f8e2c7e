/*
 * Tests PathWithSlash and PathWithoutSlash. Each adds or drops one separator by looking only at
 * the final character, and only kPathSeparator counts as a separator.
 */
#include "common/folder_path.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kvx {
namespace {

// Cases are written with "/" and run with the platform's separator.
std::string Native(std::string s) {
  // Swaps every "/" for the platform separator, so one table of cases runs on both kinds of
  // system.
  std::replace(s.begin(), s.end(), '/', kPathSeparator);
  return s;
}

TEST(FolderPath, AddsAndDropsOneFinalSeparator) {
  struct Case {
    const char* path;
    const char* with;
    const char* without;
  } cases[] = {
      {"/music", "/music/", "/music"},
      {"/music/", "/music/", "/music"},
      {"/music//", "/music//", "/music/"},  // only the last character is looked at
      {"/", "/", ""},
      {"", "", ""},
      {"music", "music/", "music"},
  };
  // "/" loses its only character to become "", while "/music//" drops just one separator.
  for (const auto& c : cases) {
    EXPECT_EQ(PathWithSlash(Native(c.path)), Native(c.with)) << c.path;
    EXPECT_EQ(PathWithoutSlash(Native(c.path)), Native(c.without)) << c.path;
  }
}

TEST(FolderPath, TheOtherSeparatorIsJustACharacter) {
  // Picks whichever separator the platform does not use; appending or trimming must treat it as an
  // ordinary character.
  const std::string other = kPathSeparator == '/' ? "\\" : "/";
  EXPECT_EQ(PathWithSlash("a" + other), "a" + other + kPathSeparator);
  EXPECT_EQ(PathWithoutSlash("a" + other), "a" + other);
}

}  // namespace
}  // namespace kvx
