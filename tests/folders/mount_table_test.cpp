/*
 * Checks ParseMountTable on lines in two layouts. One is the plain layout: device, mount point,
 * type, options. The other has mount ID fields, a " - " separator and then the type and device.
 * The checks also cover IsDriveMount and IsNetworkMount on the parsed entries. A second test
 * builds a small folder tree with its own mount table and a folder of label links, and checks the
 * Drives, SubFolders, TrashFolder and Exists answers of LinuxFolderSource against it.
 */
#include "folders/mount_table.h"

#include <gtest/gtest.h>

#include "folders/linux_folder_source.h"
#include "support/temp_folder.h"

namespace kvx {
namespace {

TEST(MountTable, ReadsBothFormatsAndTellsVolumesFromTheSystemsOwn) {
  struct Case {
    const char* line;
    const char* mountPoint;  // nullptr: not a line of either format
    bool drive;
    bool network;
  } cases[] = {
      {"/dev/sda2 / ext4 rw,relatime 0 0", "/", true, false},
      {"overlay / overlay rw,lowerdir=/l,upperdir=/u 0 0", "/", true, false},
      {"28 1 254:0 / / rw,relatime - ext4 /dev/vda rw", "/", true, false},
      {"/dev/sdb1 /media/u/MY\\040STICK vfat rw,nosuid 0 0", "/media/u/MY STICK", true, false},
      {"71 28 8:17 / /run/media/u/DISK rw shared:4 - exfat /dev/sdc1 rw", "/run/media/u/DISK", true,
       false},
      {"//nas/music /mnt/music cifs rw,vers=3.0 0 0", "/mnt/music", true, true},
      {"server:/export /mnt/nfs nfs4 rw 0 0", "/mnt/nfs", true, true},
      {"u@host:/ /home/u/remote fuse.sshfs rw 0 0", "/home/u/remote", true, true},
      {"46 28 0:41 / /tmp/stick rw,relatime - tmpfs kvxprobe rw,size=1024k", "/tmp/stick", true,
       false},
      {"proc /proc proc rw 0 0", "/proc", false, false},
      {"sysfs /sys sysfs rw 0 0", "/sys", false, false},
      {"cgroup2 /sys/fs/cgroup cgroup2 rw 0 0", "/sys/fs/cgroup", false, false},
      {"devpts /dev/pts devpts rw 0 0", "/dev/pts", false, false},
      {"tmpfs /run/user/1000 tmpfs rw 0 0", "/run/user/1000", false, false},
      {"tmpfs /dev/shm tmpfs rw 0 0", "/dev/shm", false, false},
      {"/dev/loop3 /snap/core/1 squashfs ro 0 0", "/snap/core/1", false, false},
      {"overlay /var/lib/docker/overlay2/x/merged overlay rw 0 0",
       "/var/lib/docker/overlay2/x/merged", false, false},
      {"gvfsd-fuse /run/user/1000/gvfs fuse.gvfsd-fuse rw 0 0", "/run/user/1000/gvfs", false,
       false},
      {"# a comment", nullptr, false, false},
      {"garbage", nullptr, false, false},
      {"", nullptr, false, false},
  };
  for (const Case& c : cases) {
    const std::vector<MountEntry> mounts = ParseMountTable(c.line);
    // Comments, garbage and empty lines must give no entry, and the remaining checks are skipped.
    if (c.mountPoint == nullptr) {
      EXPECT_TRUE(mounts.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(mounts.size(), 1u) << c.line;
    EXPECT_EQ(mounts[0].mountPoint, c.mountPoint) << c.line;
    EXPECT_EQ(IsDriveMount(mounts[0]), c.drive) << c.line;
    EXPECT_EQ(IsNetworkMount(mounts[0]), c.network) << c.line;
  }
}

TEST(MountTable, KeepsTheTablesOrder) {
  // The proc line is still returned: the parser keeps every line, and picking volumes is left to
  // IsDriveMount.
  const auto mounts = ParseMountTable(
      "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n/dev/sdb1 /data xfs rw 0 0\n");
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[2].mountPoint, "/data");
  EXPECT_EQ(mounts[2].device, "/dev/sdb1");
  EXPECT_EQ(mounts[2].type, "xfs");
}

#ifndef _WIN32
// Links and a mount table as Linux has them.
TEST(LinuxFolderSource, VolumesLabelsSubFoldersAndTrash) {
  test::TempFolder tmp;
  const std::string root = tmp.path().string();
  // home holds a hidden folder, a visible one and a trash folder. "vol" is the mount point of the
  // second volume.
  for (const char* d : {"home/.hidden", "home/Music", "vol", "home/.local/share/Trash/files"})
    std::filesystem::create_directories(tmp / d);
  tmp.Write("home/song.mp3", "x");
  // An empty file stands for the device, so the label link below has a target.
  tmp.Write("dev/sdb1", "");
  std::filesystem::create_directory_symlink(tmp / "vol", tmp / "home/link");
  std::filesystem::create_directories(tmp / "labels");
  // The escaped link name must come back from Drives() as the label "MY STICK".
  std::filesystem::create_symlink(tmp / "dev/sdb1", tmp / "labels/MY\\x20STICK");
  // The second volume's device path lies inside the temporary folder. The last line mounts a
  // device on a file.
  tmp.Write("mounts", "/dev/vda / ext4 rw 0 0\nproc /proc proc rw 0 0\n" + tmp.path().string() +
                          "/dev/sdb1 " + root + "/vol vfat rw 0 0\n/dev/sdc1 " + root +
                          "/home/song.mp3 ext4 rw 0 0\n");
  LinuxFolderSource source({root + "/home/", root + "/mounts", root + "/labels", {}});
  // The trailing slash given for home is dropped.
  EXPECT_EQ(source.HomeFolder(), root + "/home");
  const std::vector<DriveInfo> drives = source.Drives();
  ASSERT_EQ(drives.size(), 2u);  // a file mounted on a file is no volume
  EXPECT_EQ(drives[0].mountPoint, "/");
  EXPECT_EQ(drives[1].mountPoint, root + "/vol");
  EXPECT_EQ(drives[1].label, "MY STICK");
  auto names = source.SubFolders(root + "/home");
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  // A link to a folder counts as a sub-folder, hidden folders are kept, and the file song.mp3 is
  // not listed.
  EXPECT_EQ(*names, (std::vector<std::string>{".hidden", ".local", "Music", "link"}));
  EXPECT_FALSE(source.SubFolders(root + "/missing"));
  EXPECT_EQ(source.TrashFolder(), root + "/home/.local/share/Trash/files");
  // Exists is true for files as well as folders.
  EXPECT_TRUE(source.Exists(root + "/home/song.mp3"));
  EXPECT_FALSE(source.Exists(root + "/home/gone"));
}
#endif

}  // namespace
}  // namespace kvx
