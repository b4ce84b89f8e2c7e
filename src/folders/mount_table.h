#pragma once
// The system's mount table as text (/proc/self/mounts or /proc/self/mountinfo) and which of its
// mounts are volumes a user keeps files on.

#include <string>
#include <string_view>
#include <vector>

namespace kvx {

struct MountEntry {
  std::string device;      // what is mounted: "/dev/sdb1", "//server/share", "proc"
  std::string mountPoint;  // where, with the table's octal escapes ("\040") decoded
  std::string type;        // "ext4", "vfat", "cifs", "fuse.sshfs" ...
};

// Every well-formed line in the table's order; the format is told from the lines themselves.
// Lines that are neither format are skipped.
std::vector<MountEntry> ParseMountTable(std::string_view text);

// A share on another machine: nfs, cifs, smb, sshfs and the like.
bool IsNetworkMount(const MountEntry& mount);
// A volume of files: "/" always, then disks, removable media and network shares; never the
// kernel's own file systems, package images, container layers or runtime scratch space.
bool IsDriveMount(const MountEntry& mount);

}  // namespace kvx
