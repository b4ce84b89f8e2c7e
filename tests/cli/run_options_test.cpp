/*
 * Unit tests, on a bare CLI11 app, of the policy option and of the music folder a base gets when
 * none is given.
 */
#include "run_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvx::cli {
namespace {

int ParsedPolicy(const std::string& value) {
  CLI::App app;
  int policy = -1;
  AddPolicyOption(&app, policy, "");
  std::vector<std::string> args{value, "--policy"};  // CLI11 takes them last first
  app.parse(args);
  return policy;
}

TEST(RunOptions, PolicyTakesNamesAndNumbers) {
  struct Case {
    const char* value;
    int policy;
  } cases[] = {{"keep", 0}, {"data", 1}, {"replace", 2}, {"0", 0}, {"1", 1}, {"2", 2}};
  for (const Case& c : cases) EXPECT_EQ(ParsedPolicy(c.value), c.policy) << c.value;
  // Names are matched case-sensitively, and numbers outside 0 to 2, extra characters and an empty
  // value all throw.
  for (const char* wrong : {"3", "-1", "Keep", "replace2", ""})
    EXPECT_THROW(ParsedPolicy(wrong), CLI::ValidationError) << wrong;
}

TEST(RunOptions, MusicIsTheBasesOwnUnlessGiven) {
  // An empty second argument gives the base's Music subfolder.
  EXPECT_EQ(MusicFolderOf("/srv/base", ""), std::filesystem::path("/srv/base/Music"));
  EXPECT_EQ(MusicFolderOf("/srv/base", "/mnt/songs"), std::filesystem::path("/mnt/songs"));
}

}  // namespace
}  // namespace kvx::cli
