#pragma once
// A folder that a run may change files in, judged on the real file system: a link below it that
// leads elsewhere does not make what lies behind it part of the folder.

#include <filesystem>
#include <string>
#include <unordered_map>

namespace kvx {

namespace fs = std::filesystem;

class ConfinedFolder {
 public:
  explicit ConfinedFolder(fs::path folder) : folder_(std::move(folder)) {}

  const fs::path& folder() const { return folder_; }

  // True when `entry`, every link on its way followed (a link at `entry` itself too), lies below
  // the folder. Components that do not exist yet count as written. The real paths of the folders
  // holding entries are cached for the run, so a link that appears in them later goes unnoticed.
  bool Holds(const fs::path& entry);

  // `entry` with every link followed as far as it exists.
  static fs::path RealPath(const fs::path& entry);

 private:
  bool below(const fs::path& real) const;

  fs::path folder_;
  fs::path real_;                                  // of folder_, made when first needed
  std::unordered_map<std::string, bool> parents_;  // by the entry's parent: below the folder
};

// True when `inner`, both paths real and normal, lies below `outer` or is it.
bool PathWithin(const fs::path& inner, const fs::path& outer);

}  // namespace kvx
