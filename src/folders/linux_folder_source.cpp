/*
 * Builds the Linux folder tree's places. The constructor fills each empty place with its default.
 * Drives reads the mount table, keeps the mounts that are volumes and are folders, and names them
 * from label links. A label is found by resolving both the link and the mount's device to real
 * paths, so a device given through any other link still matches. Sub-folders and existence go to
 * the shared disk helpers.
 */
#include "folders/linux_folder_source.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "fileops/whole_file.h"
#include "folders/disk_folders.h"
#include "folders/mount_table.h"
#include "platform/platform.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// The path with every link resolved; empty when it cannot be.
std::string RealPath(const std::string& path) {
  // canonical fails on a path that does not exist; the error-code form turns that into an empty
  // result instead of an exception.
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  return ec ? std::string() : real.string();
}

// udev names the links "\x20" for a blank and so on.
std::string DecodeLabel(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Only a backslash, 'x' and two hex digits form an escape, e.g. "My\x20Disk" becomes "My
    // Disk"; any other backslash is copied as is.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

// Volume labels by the real path of their device.
std::map<std::string, std::string> LabelsByDevice(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // An error opening or stepping through the folder ends the loop with what was gathered, so a
  // missing folder gives no labels; emplace keeps the first link seen for a device.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (std::string real = RealPath(it->path().string()); !real.empty())
      out.emplace(std::move(real), DecodeLabel(it->path().filename().string()));
  return out;
}

}  // namespace

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

LinuxFolderSource::LinuxFolderSource(LinuxFolderPlaces places) : places_(std::move(places)) {
  if (places_.home.empty()) places_.home = platform::HomeFolder();
  places_.home = WithoutTrailingSlash(places_.home);
  if (places_.mountTable.empty()) places_.mountTable = "/proc/self/mountinfo";
  if (places_.labels.empty()) places_.labels = "/dev/disk/by-label";
  if (places_.trash.empty()) {
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when set and absolute; without it, home "/home/u" gives
    // "/home/u/.local/share/Trash/files".
    std::string base =
        data != nullptr && data[0] == '/' ? std::string(data) : places_.home + "/.local/share";
    places_.trash = base + "/Trash/files";
  }
}

std::vector<DriveInfo> LinuxFolderSource::Drives() {
  const std::map<std::string, std::string> labels = LabelsByDevice(places_.labels);
  std::vector<DriveInfo> out;
  for (const MountEntry& m : ParseMountTable(ReadWholeFile(places_.mountTable).bytes)) {
    // Bind mounts of single files (a container's /etc/hosts) are no volumes.
    if (!IsDriveMount(m) || !IsFolder(m.mountPoint)) continue;
    DriveInfo drive{WithoutTrailingSlash(m.mountPoint), {}, IsNetworkMount(m)};
    // A device with no real path never matches, since RealPath's empty result is never stored as a
    // key.
    if (auto it = labels.find(RealPath(m.device)); it != labels.end()) drive.label = it->second;
    // A later mount on the same place hides the earlier one.
    bool replaced = false;
    // At most one entry matches, because a mount point is pushed only when none did; that entry
    // keeps its place and takes the later mount's label and network flag.
    for (DriveInfo& d : out)
      if (d.mountPoint == drive.mountPoint) {
        d = drive;
        replaced = true;
      }
    if (!replaced) out.push_back(std::move(drive));
  }
  return out;
}

std::optional<std::vector<std::string>> LinuxFolderSource::SubFolders(const std::string& folder) {
  return ListSubFolders(folder);
}

std::optional<std::string> LinuxFolderSource::TrashFolder() {
  if (!IsFolder(places_.trash)) return std::nullopt;
  return places_.trash;
}

bool LinuxFolderSource::Exists(const std::string& path) { return PathExists(path); }

}  // namespace kvx
