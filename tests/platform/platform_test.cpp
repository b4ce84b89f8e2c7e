#include "platform/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "support/temp_folder.h"

namespace kvx::platform {
namespace {

namespace fs = std::filesystem;

TEST(Platform, TellsLiveProcessesFromAbsentOnes) {
  EXPECT_GT(CurrentProcessId(), 0);
  EXPECT_TRUE(ProcessAlive(CurrentProcessId()));
  for (std::int64_t pid : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 40})
    EXPECT_FALSE(ProcessAlive(pid)) << pid;
}

TEST(Platform, HomeFolderIsAnAbsoluteFolder) {
  const std::string home = HomeFolder();
  ASSERT_FALSE(home.empty());
  const fs::path path = fs::path(std::u8string(home.begin(), home.end()));
  EXPECT_TRUE(path.is_absolute()) << home;
  EXPECT_TRUE(fs::is_directory(path)) << home;
  if (path != path.root_path()) EXPECT_TRUE(path.has_filename()) << home;
}

TEST(Platform, ConvertsTimes) {
  struct Case {
    std::time_t when;
    int year, month, day, hour, minute, second;
  };
  for (const Case& c : std::initializer_list<Case>{{0, 1970, 1, 1, 0, 0, 0},
                                                   {951782400 + 3723, 2000, 2, 29, 1, 2, 3},
                                                   {4102444799, 2099, 12, 31, 23, 59, 59}}) {
    const auto tm = UtcTime(c.when);
    ASSERT_TRUE(tm) << c.when;
    EXPECT_EQ(tm->tm_year + 1900, c.year);
    EXPECT_EQ(tm->tm_mon + 1, c.month);
    EXPECT_EQ(tm->tm_mday, c.day);
    EXPECT_EQ(tm->tm_hour * 3600 + tm->tm_min * 60 + tm->tm_sec,
              c.hour * 3600 + c.minute * 60 + c.second);
  }
  // Local time is UTC shifted by the zone: at most 14 hours either way.
  const std::time_t now = std::time(nullptr);
  auto local = LocalTime(now), utc = UtcTime(now);
  ASSERT_TRUE(local && utc);
  const auto seconds = [](std::tm t) {
    return std::chrono::sys_days{std::chrono::year{t.tm_year + 1900} /
                                 std::chrono::month{static_cast<unsigned>(t.tm_mon + 1)} /
                                 std::chrono::day{static_cast<unsigned>(t.tm_mday)}}
                   .time_since_epoch() /
               std::chrono::seconds(1) +
           t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
  };
  EXPECT_LE(std::abs(seconds(*local) - seconds(*utc)), 14 * 3600);
}

TEST(Platform, LooksAtFilesFollowingNothingElse) {
  test::TempFolder dir;
  const fs::path file = dir.path() / "song.mp3";
  test::WriteBytes(file, "12345");
  const std::time_t now = std::time(nullptr);
  auto facts = LookAt(file);
  ASSERT_TRUE(facts);
  EXPECT_TRUE(facts->regular);
  EXPECT_EQ(facts->size, 5u);
  EXPECT_LE(std::abs(facts->modified - now), 5);

  facts = LookAt(dir.path());
  ASSERT_TRUE(facts);
  EXPECT_FALSE(facts->regular);
  EXPECT_FALSE(LookAt(dir.path() / "missing.mp3"));
}

}  // namespace
}  // namespace kvx::platform
