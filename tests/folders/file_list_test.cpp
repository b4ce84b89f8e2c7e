/*
 * Checks, against real files in a temporary folder, how ListFiles picks files by extension and in
 * what order it returns them, how FileSizeText and FileDateText format size and date, and how
 * ForEachListedFile stops early. The helpers reduce a listing to its names, sort them, and build a
 * local time for a date check. On POSIX systems the first test also adds a file link, a folder
 * link and a named pipe.
 */
#include "folders/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "common/utf8_path.h"
#include "support/temp_folder.h"

namespace kvx {
namespace {

using test::TempFolder;

// Keeps the listing's order so tests can compare order as well as content.
std::vector<std::string> Names(const std::vector<FileListEntry>& list) {
  std::vector<std::string> names;
  for (const auto& e : list) names.push_back(e.name);
  return names;
}

// Sorts by bytes. The expected set can then be written once, whatever order the directory gives.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// tm_year counts from 1900 and tm_mon from 0. tm_isdst = -1 lets mktime decide daylight saving, so
// the hours and minutes come back as local time shows them.
std::time_t LocalTime(int y, int mo, int d, int h, int mi) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(FileList, ListsFilesEndingInTheExtensionIgnoringCase) {
  TempFolder dir;
  // Only names ending in ".esr" in any case may match. "e.esr.bak" ends in ".bak", "esr" has no
  // dot, and "f.xesr" ends in "esr" but not ".esr", so all three must be left out. The hidden file
  // and the Cyrillic name must be kept.
  for (const char* name : {"a.esr", "B.ESR", "c.Esr", ".hidden.esr", "Песня.ESR", "d.mp3",
                           "e.esr.bak", "esr", "f.xesr"})
    dir.Write(PathFromUtf8(name), "x");
  // A folder whose name ends in the extension must not be listed.
  std::filesystem::create_directory(dir / "folder.esr");
  // Written in byte order to match Sorted: '.' (0x2E) < 'B' (0x42) < 'a' < 'c' < the UTF-8 lead
  // byte of "П" (0xD0).
  std::vector<std::string> expected{".hidden.esr", "B.ESR", "a.esr", "c.Esr", "Песня.ESR"};
#ifndef _WIN32
  // Links and pipes as POSIX systems have them.
  std::filesystem::create_symlink(dir / "a.esr", dir / "link.esr");
  std::filesystem::create_directory_symlink(dir / "folder.esr", dir / "dirlink.esr");
  ASSERT_EQ(::mkfifo((dir / "pipe.esr").c_str(), 0600), 0);
  // A link to a file is listed, but the folder link and the pipe are not. "link.esr" goes just
  // before the Cyrillic name, because 'l' (0x6C) sorts after 'c' and before byte 0xD0.
  expected.insert(expected.end() - 1, "link.esr");
#endif

  auto list = ListFiles(dir.path(), ".esr");
  EXPECT_EQ(Sorted(Names(list)), expected);
  // In the order the file system gives them.
  auto names = Names(list);
  // Walks the directory again and keeps only the listed names. If the result equals the listing,
  // ListFiles did not reorder anything.
  std::vector<std::string> order;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (std::count(names.begin(), names.end(), Utf8FromPath(e.path().filename())))
      order.push_back(Utf8FromPath(e.path().filename()));
  EXPECT_EQ(names, order);

  // An upper-case extension still finds a lower-case file, so case is ignored on both sides.
  EXPECT_EQ(Names(ListFiles(dir.path(), ".MP3")), std::vector<std::string>{"d.mp3"});
}

TEST(FileList, ShowsSizeInWholeKibAndTheLocalWriteDate) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "     0 K"},
               {1023, "     0 K"},
               {1024, "     1 K"},
               {1024 * 999999ull + 1023, "999999 K"},
               {1024 * 1234567ull, "1234567 K"}};
  // Bytes are divided by 1024 and rounded down, then right-aligned in six places: 1023 gives 0 K
  // and 1024 gives 1 K. A seven-digit value such as 1234567 is not cut.
  for (const auto& c : cases) EXPECT_EQ(FileSizeText(c.bytes), c.text) << c.bytes;

  TempFolder dir;
  // 2047 bytes is just under 2 KiB, so the size text must read 1 K, which shows it rounds down.
  auto file = dir.Write("song.mp3", std::string(2047, 'x'));
  std::time_t when = LocalTime(2023, 3, 5, 7, 8);
  // Converts the local time through the system clock into the file clock, so the file's write time
  // matches `when`.
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::from_sys(
                                             std::chrono::system_clock::from_time_t(when)));
  auto list = ListFiles(dir.path(), ".mp3");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].size, 2047u);
  EXPECT_EQ(list[0].sizeText, "     1 K");
  // The date is day/month/two-digit year, then hours:minutes.
  EXPECT_EQ(list[0].dateText, "05/03/23 07:08");
  EXPECT_EQ(FileDateText(LocalTime(1999, 12, 31, 23, 59)), "31/12/99 23:59");
}

TEST(FileList, ListsNothingWithoutAReadableFolder) {
  TempFolder dir;
  auto file = dir.Write("a.mp3", "x");
  // A missing folder, a path to a file and an empty path each give an empty list. The folder with
  // no ".esr" files does too.
  EXPECT_TRUE(ListFiles(dir / "missing", ".mp3").empty());
  EXPECT_TRUE(ListFiles(file, ".mp3").empty());
  EXPECT_TRUE(ListFiles("", ".mp3").empty());  // not the working folder
  EXPECT_TRUE(ListFiles(dir.path(), ".esr").empty());
}

TEST(FileList, StopsWhenTheCallerSaysSo) {
  TempFolder dir;
  for (int i = 0; i < 250; ++i) dir.Write(std::to_string(i) + ".mp3", "");
  std::size_t seen = 0;
  // The callback returns false on its 100th call, when seen becomes 100. The count includes the
  // entry on which the stop was asked.
  std::size_t count =
      ForEachListedFile(dir.path(), ".mp3", [&](const FileListEntry&) { return ++seen < 100; });
  EXPECT_EQ(seen, 100u);
  EXPECT_EQ(count, 100u);
  // A callback that never stops sees and counts all 250 files.
  EXPECT_EQ(ForEachListedFile(dir.path(), ".mp3", [](const FileListEntry&) { return true; }), 250u);
}

}  // namespace
}  // namespace kvx
