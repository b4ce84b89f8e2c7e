#pragma once
// A folder source in memory: folders by path, volumes, a trash; every read is counted.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "folders/folder_source.h"

namespace kvx::test {

class FakeFolderSource : public FolderSource {
 public:
  std::string home = "/home/u";
  std::vector<DriveInfo> drives = {{"/", "", false}, {"/media/usb", "USB", false}};
  std::optional<std::string> trash;
  // Sub-folder names by folder, in the order the disk gives them.
  std::map<std::string, std::vector<std::string>> folders;
  std::set<std::string> unreadable;
  std::vector<std::string> reads;  // folders read, in order

  // Makes the folder and the folders above it (appended to their parents' lists).
  void Add(const std::string& path) {
    folders.try_emplace(path);
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || path == "/") return;
    const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    Add(parent);
    auto& names = folders[parent];
    const std::string name = path.substr(slash + 1);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  void Remove(const std::string& path) {
    for (auto it = folders.begin(); it != folders.end();)
      it = it->first == path || it->first.rfind(path + "/", 0) == 0 ? folders.erase(it)
                                                                    : std::next(it);
    const std::size_t slash = path.find_last_of('/');
    auto& names = folders[slash == 0 ? "/" : path.substr(0, slash)];
    names.erase(std::remove(names.begin(), names.end(), path.substr(slash + 1)), names.end());
  }

  std::string HomeFolder() override { return home; }
  std::vector<DriveInfo> Drives() override { return drives; }
  std::optional<std::vector<std::string>> SubFolders(const std::string& folder) override {
    reads.push_back(folder);
    auto it = folders.find(folder);
    if (it == folders.end() || unreadable.count(folder)) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> TrashFolder() override { return trash; }
  bool Exists(const std::string& path) override { return folders.count(path) != 0; }
};

}  // namespace kvx::test
