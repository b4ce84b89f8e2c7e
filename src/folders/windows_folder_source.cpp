/*
 * Supplies the Windows folder tree: empty places take the profile folder and the system's drive
 * list. Drives copies each volume's root, label and network flag into a DriveInfo in the list's
 * order.
 */
#include "folders/windows_folder_source.h"

#include <utility>

#include "folders/disk_folders.h"

namespace kvx {

WindowsFolderSource::WindowsFolderSource(WindowsFolderPlaces places) : places_(std::move(places)) {
  if (places_.home.empty()) places_.home = platform::HomeFolder();
  // The test checks for an empty std::function; a caller-supplied one replaces the system query.
  if (!places_.drives) places_.drives = platform::Drives;
}

std::vector<DriveInfo> WindowsFolderSource::Drives() {
  std::vector<DriveInfo> out;
  for (platform::DriveVolume& drive : places_.drives())
    out.push_back(DriveInfo{std::move(drive.root), std::move(drive.label), drive.network});
  return out;
}

std::optional<std::vector<std::string>> WindowsFolderSource::SubFolders(const std::string& folder) {
  return ListSubFolders(folder);
}

bool WindowsFolderSource::Exists(const std::string& path) { return PathExists(path); }

}  // namespace kvx
