#pragma once
// The folder tree's folders on Linux: the home folder, the volumes of the mount table with their
// labels, sub-folders read from the disk, the desktop trash.

#include <string>

#include "folders/folder_source.h"

namespace kvx {

struct LinuxFolderPlaces {
  std::string home;        // empty: $HOME, else the user's entry in the password file
  std::string mountTable;  // empty: /proc/self/mountinfo
  std::string labels;      // folder of links named after volume labels; empty: /dev/disk/by-label
  std::string trash;       // empty: the desktop trash's "files" folder under the home folder
};

class LinuxFolderSource : public FolderSource {
 public:
  explicit LinuxFolderSource(LinuxFolderPlaces places = {});

  std::string HomeFolder() override { return places_.home; }
  std::vector<DriveInfo> Drives() override;
  std::optional<std::vector<std::string>> SubFolders(const std::string& folder) override;
  std::optional<std::string> TrashFolder() override;
  bool Exists(const std::string& path) override;
  std::string MountTable() override { return places_.mountTable; }

 private:
  LinuxFolderPlaces places_;
};

// A path without its trailing slashes ("/" stays).
std::string WithoutTrailingSlash(std::string path);

}  // namespace kvx
