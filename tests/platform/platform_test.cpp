/*
 * Checks the platform layer against the real system: whether a process id is alive, the home
 * folder, UTC and local time conversion, the facts `LookAt` gives about a path, and how
 * `InputFile` reads by offset and reports why it did not open. Each test stands alone. The file
 * tests write into their own `TempFolder`, so the paths they check are known.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "common/utf8_path.h"
#include "platform/input_file.h"
#include "support/temp_folder.h"

namespace kvx::platform {
namespace {

namespace fs = std::filesystem;

// The test's own process must count as alive. Ids 0 and -1, and 1 << 40 (1,099,511,627,776), must
// each count as absent.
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
  if (path != path.root_path()) {
    EXPECT_TRUE(path.has_filename()) << home;
  }
}

// In `std::tm`, years count from 1900 and months from 0, so both are shifted back before
// comparing. 951782400 is expected to be 2000-02-29 00:00, and adding 3723 = 3600 + 120 + 3 gives
// 01:02:03. That checks a leap day. 4102444799 is expected to be the last second of 2099.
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
  // Turns a broken-down time into seconds since the epoch by counting whole days with `sys_days`
  // and adding the time of day. It reads the fields as if they were UTC, so local minus UTC gives
  // the zone's offset.
  const auto seconds = [](std::tm t) {
    return std::chrono::sys_days{std::chrono::year{t.tm_year + 1900} /
                                 std::chrono::month{static_cast<unsigned>(t.tm_mon + 1)} /
                                 std::chrono::day{static_cast<unsigned>(t.tm_mday)}}
                   .time_since_epoch() /
               std::chrono::seconds(1) +
           t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
  };
  // 14 * 3600 = 50400 seconds is the widest offset allowed either way.
  EXPECT_LE(std::abs(seconds(*local) - seconds(*utc)), 14 * 3600);
}

// The modification time may be at most 5 seconds from `now`, which is read just after the write. A
// folder still gives facts, but with `regular` false, and a missing path gives none.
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

// The identity survives a rewrite in place and tells a replacement apart; the times follow writes.
TEST(Platform, FileFactsTellOneFileFromAnother) {
  test::TempFolder dir;
  const fs::path file = dir.path() / "a", other = dir.path() / "b";
  test::WriteBytes(file, "one");
  test::WriteBytes(other, "two");
  const auto a = LookAt(file), b = LookAt(other);
  ASSERT_TRUE(a && b);
  // Both files sit in one folder, so they share a volume but must have different file identities.
  EXPECT_EQ(a->volume, b->volume);
  EXPECT_NE(a->file, b->file);
  // Setting the time back an hour changes only the time, so the identity must stay the same.
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
  const auto older = LookAt(file);
  ASSERT_TRUE(older);
  EXPECT_EQ(older->file, a->file);
  // Whole seconds: the C runtime on Windows sets times no finer.
  EXPECT_EQ((a->modifiedNs - older->modifiedNs) / 1'000'000'000, 3600);
  // After `b` is renamed over `a`, the path names `b`'s file. The identity follows the file, not
  // the path.
  fs::rename(other, file);
  const auto replaced = LookAt(file);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->file, b->file);
}

TEST(Platform, InputFileReadsRegularFilesByOffset) {
  test::TempFolder dir;
  // The Cyrillic name checks that a non-ASCII UTF-8 path opens.
  const fs::path file = dir.path() / PathFromUtf8("Песня №5.mp3");
  test::WriteBytes(file, "0123456789");
  const InputFile in(file);
  ASSERT_TRUE(in);
  EXPECT_EQ(in.size(), 10u);
  struct Case {
    std::uint64_t offset;
    std::size_t length;
    std::string read;
  };
  // A read that runs past the end returns only what is there: offset 8 with length 5 gives "89".
  // Reading at the end (10) or far beyond it (1000) succeeds with 0 bytes, not an error.
  for (const Case& c : std::initializer_list<Case>{
           {0, 10, "0123456789"}, {3, 4, "3456"}, {8, 5, "89"}, {10, 3, ""}, {1000, 3, ""}}) {
    std::string into(c.length, '\0');
    const auto got = in.ReadAt(c.offset, into.data(), c.length);
    ASSERT_TRUE(got) << c.offset;
    EXPECT_EQ(into.substr(0, *got), c.read) << c.offset;
  }
  EXPECT_EQ(in.ReadAll(), "0123456789");
  // The file grows by 2 bytes after it was opened. `size()` keeps the 10 it had at opening, while
  // `SizeNow` and `ReadAll` see all 12.
  std::ofstream(file, std::ios::binary | std::ios::app) << "ab";
  EXPECT_EQ(in.SizeNow(), 12u);
  EXPECT_EQ(in.size(), 10u);
  EXPECT_EQ(in.ReadAll(), "0123456789ab");  // read on past the size it had when opened
  EXPECT_FALSE(in.WriterLockHeld());
  EXPECT_FALSE(in.error());

  // Why it did not open, in the same numbers on every system.
  using Opening = InputFile::Opening;
  // A missing file and a missing parent folder both count as `Missing`. A folder counts as
  // `NotAFile`.
  const struct {
    fs::path path;
    Opening opening;
    std::errc error;
  } refusals[] = {
      {dir.path() / "missing", Opening::Missing, std::errc::no_such_file_or_directory},
      {dir.path() / "no" / "file", Opening::Missing, std::errc::no_such_file_or_directory},
      {dir.path(), Opening::NotAFile, std::errc::is_a_directory},
  };
  for (const auto& r : refusals) {
    const InputFile refused(r.path);
    EXPECT_EQ(refused.opening(), r.opening) << r.path;
    EXPECT_EQ(refused.error(), std::make_error_code(r.error)) << r.path;
  }
  EXPECT_FALSE(InputFile().ok());
#ifndef _WIN32
  // By default a symbolic link is followed. With `false` as the second argument the link is
  // refused as `NotAFile` with `too_many_symbolic_link_levels`.
  fs::create_symlink(file, dir.path() / "link");
  EXPECT_TRUE(InputFile(dir.path() / "link").ok());
  const InputFile link(dir.path() / "link", false);
  EXPECT_EQ(link.opening(), Opening::NotAFile);
  EXPECT_EQ(link.error(), std::make_error_code(std::errc::too_many_symbolic_link_levels));
#endif
}

}  // namespace
}  // namespace kvx::platform
