/*
 * Checks WindowsFolderSource twice. First it is built with a home folder and a function that
 * returns the drive list, and the test checks that drives, Cyrillic sub-folder names, existence
 * checks and the absence of trash come back through it. Then a default-built source lists the
 * machine's own drives, which must be empty outside Windows.
 */
#include "folders/windows_folder_source.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/utf8_path.h"
#include "support/temp_folder.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

TEST(WindowsFolderSource, DrivesSubFoldersAndNoTrash) {
  test::TempFolder tmp;
  const std::string home = Utf8FromPath(tmp.path());
  // Names go through PathFromUtf8, so Cyrillic and "№" reach the disk intact.
  for (const char* name : {"Музыка №1", "Рок", ".скрытая"})
    fs::create_directory(tmp / PathFromUtf8(name));
  tmp.Write(PathFromUtf8("песня.mp3"), "x");
  // The second member supplies the drives. Their labels and network flags must be passed through
  // unchanged.
  WindowsFolderSource source(
      {home, [] {
         return std::vector<platform::DriveVolume>{{"C:\\", "Система", false}, {"Z:\\", "", true}};
       }});
  EXPECT_EQ(source.HomeFolder(), home);
  const std::vector<DriveInfo> drives = source.Drives();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].mountPoint, "C:\\");
  EXPECT_EQ(drives[0].label, "Система");
  EXPECT_FALSE(drives[0].network);
  EXPECT_EQ(drives[1].mountPoint, "Z:\\");
  EXPECT_TRUE(drives[1].network);

  auto folders = source.SubFolders(home);
  ASSERT_TRUE(folders);
  std::sort(folders->begin(), folders->end());
  EXPECT_EQ(*folders, (std::vector<std::string>{".скрытая", "Музыка №1", "Рок"}));
  // A missing folder gives no list at all, which is different from an empty list.
  EXPECT_FALSE(source.SubFolders(home + "/нет такой"));
  EXPECT_TRUE(source.Exists(home + "/песня.mp3"));
  EXPECT_TRUE(source.Exists(home + "/Музыка №1"));
  EXPECT_FALSE(source.Exists(home + "/нет"));
  // This source has no trash folder.
  EXPECT_FALSE(source.TrashFolder());
}

// The system's own drives: Windows (and wine) has at least the one it runs from.
TEST(WindowsFolderSource, TheSystemsDrivesByLetter) {
  const std::vector<DriveInfo> drives = WindowsFolderSource().Drives();
#ifdef _WIN32
  ASSERT_FALSE(drives.empty());
  EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end(), [](const auto& a, const auto& b) {
    return a.mountPoint < b.mountPoint;
  }));
  for (const DriveInfo& d : drives) {
    // Each mount point is a letter, a colon and a backslash.
    ASSERT_EQ(d.mountPoint.size(), 3u) << d.mountPoint;
    EXPECT_EQ(d.mountPoint.substr(1), ":\\");
  }
  EXPECT_TRUE(std::any_of(drives.begin(), drives.end(),
                          [](const DriveInfo& d) { return d.mountPoint == "C:\\"; }));
#else
  EXPECT_TRUE(drives.empty());
#endif
}

}  // namespace
}  // namespace kvx
