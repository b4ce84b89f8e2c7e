#pragma once
// Where the folder tree's folders come from: the home folder, the mounted volumes, sub-folders,
// the trash. The real one reads the file system; tests give a fake.

#include <optional>
#include <string>
#include <vector>

namespace kvx {

// One mounted volume (a "drive" of the tree).
struct DriveInfo {
  std::string mountPoint;  // absolute, no trailing slash except "/"
  std::string label;       // the volume's label; empty when none is known
  bool network = false;    // a share on another machine
};

class FolderSource {
 public:
  virtual ~FolderSource() = default;

  // The folder at the tree's root: absolute, no trailing slash except "/".
  virtual std::string HomeFolder() = 0;
  // The mounted volumes in the mount table's order; "/" among them.
  virtual std::vector<DriveInfo> Drives() = 0;
  // The names of the folder's sub-folders, hidden ones included, in the order the file system
  // gives them; nullopt when the folder cannot be read.
  virtual std::optional<std::vector<std::string>> SubFolders(const std::string& folder) = 0;
  // The trash's folder of deleted files; nullopt when there is none.
  virtual std::optional<std::string> TrashFolder() = 0;
  // A file or folder exists by that path.
  virtual bool Exists(const std::string& path) = 0;
  // The file whose changes mean that volumes came or went; empty when there is none to watch.
  virtual std::string MountTable() { return {}; }
};

}  // namespace kvx
