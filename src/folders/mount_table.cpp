/*
 * Parses mount-table text and judges its entries. ParseMountTable splits each line into
 * blank-separated fields and tells the mountinfo format from the mounts format by the line's
 * shape, unescaping the device, mount point and type it keeps. IsDriveMount then accepts "/" and
 * rejects pseudo file systems, kernel and runtime places and package images. Network shares pass
 * every check after the pseudo-type test.
 */
#include "folders/mount_table.h"

#include <algorithm>
#include <array>

namespace kvx {
namespace {

// Runs of blanks and tabs separate fields and no empty field is produced: "a  b\t" gives "a" and
// "b".
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes blanks, tabs, newlines and backslashes in names as "\ooo".
std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three octal digits give one byte: "\040" is 0*64 + 4*8 + 0 = 32, a blank; a backslash
    // without three octal digits after it is copied as is.
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
        IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The folder itself or anything below it.
bool Under(std::string_view path, std::string_view folder) {
  // The character after the prefix must be '/', so "/running" is not under "/run".
  return path == folder ||
         (StartsWith(path, folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

constexpr std::array<std::string_view, 10> kNetworkTypes = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "davfs", "fuse.sshfs"};

constexpr std::array<std::string_view, 27> kPseudoTypes = {
    "proc",        "sysfs",      "cgroup",   "cgroup2",    "devpts",      "devtmpfs",
    "mqueue",      "debugfs",    "tracefs",  "securityfs", "pstore",      "bpf",
    "autofs",      "hugetlbfs",  "configfs", "fusectl",    "binfmt_misc", "efivarfs",
    "nsfs",        "rpc_pipefs", "squashfs", "overlay",    "aufs",        "fuse.gvfsd-fuse",
    "fuse.portal", "fuse.lxcfs", "ramfs"};

}  // namespace

std::vector<MountEntry> ParseMountTable(std::string_view text) {
  std::vector<MountEntry> out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still parsed, and the loop then ends on the empty rest.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::vector<std::string_view> f = Fields(line);
    // mountinfo: id parent major:minor root mount-point options [optional...] - type source ...
    auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
    // Mountinfo needs six fields before the "-", type and source after it, and a major:minor third
    // field; anything else is tried as a mounts line, which needs four fields, no '#' and an
    // absolute mount point.
    if (f.size() >= 7 && dash != f.end() && dash - f.begin() >= 6 && f.end() - dash >= 3 &&
        f[2].find(':') != std::string_view::npos) {
      out.push_back({Unescape(dash[2]), Unescape(f[4]), Unescape(dash[1])});
    } else if (f.size() >= 4 && !f[0].empty() && f[0][0] != '#' && !f[1].empty() &&
               f[1][0] == '/') {
      // mounts: device mount-point type options dump pass
      out.push_back({Unescape(f[0]), Unescape(f[1]), Unescape(f[2])});
    }
  }
  return out;
}

bool IsNetworkMount(const MountEntry& mount) {
  return std::find(kNetworkTypes.begin(), kNetworkTypes.end(), mount.type) != kNetworkTypes.end();
}

bool IsDriveMount(const MountEntry& mount) {
  const std::string& at = mount.mountPoint;
  // "/" is accepted before the type checks, so the root counts whatever its file system.
  if (at == "/") return true;
  if (at.empty() || at[0] != '/') return false;
  if (std::find(kPseudoTypes.begin(), kPseudoTypes.end(), mount.type) != kPseudoTypes.end())
    return false;
  if (IsNetworkMount(mount)) return true;
  // The kernel's and the session's own places; removable media under /run/media stay.
  for (std::string_view system : {"/proc", "/sys", "/dev"})
    if (Under(at, system)) return false;
  // Under /run only removable media survive: /run/media/u/USB from /dev/sdb1 stays, while
  // /run/user/1000 is dropped.
  if (Under(at, "/run") && !(Under(at, "/run/media") && StartsWith(mount.device, "/dev/")))
    return false;
  // Snap packages and loop-mounted images of software.
  if (Under(at, "/snap") || Under(at, "/var/lib/snapd") || Under(at, "/var/lib/docker"))
    return false;
  return true;
}

}  // namespace kvx
