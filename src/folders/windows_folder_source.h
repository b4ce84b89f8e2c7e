#pragma once
// The folder tree's folders on Windows: the user's profile folder, the drives by their letters
// with their labels, sub-folders read from the disk. The recycle bin keeps no folder of the files
// deleted, so there is no trash.

#include <functional>
#include <string>
#include <vector>

#include "folders/folder_source.h"
#include "platform/platform.h"

namespace kvx {

struct WindowsFolderPlaces {
  std::string home;                                            // empty: the user's profile folder
  std::function<std::vector<platform::DriveVolume>()> drives;  // empty: the system's drives
};

class WindowsFolderSource : public FolderSource {
 public:
  explicit WindowsFolderSource(WindowsFolderPlaces places = {});

  std::string HomeFolder() override { return places_.home; }
  // The drives in letter order, each by its root ("C:\").
  std::vector<DriveInfo> Drives() override;
  std::optional<std::vector<std::string>> SubFolders(const std::string& folder) override;
  std::optional<std::string> TrashFolder() override { return std::nullopt; }
  bool Exists(const std::string& path) override;

 private:
  WindowsFolderPlaces places_;
};

}  // namespace kvx
