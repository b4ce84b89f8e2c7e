#pragma once
// Removes, once per folder and run, the temporary files that a killed run left in a folder this
// run is about to write into.

#include <string>
#include <unordered_set>

#include "common/utf8_path.h"
#include "fileops/file_ops.h"

namespace kvx {

class LeftoverSweep {
 public:
  explicit LeftoverSweep(FileOps& ops) : ops_(ops) {}

  // Call before writing into `dir`; only the first call for a folder does anything.
  void Before(const fs::path& dir) {
    if (swept_.insert(Utf8FromPath(dir)).second) ops_.RemoveLeftovers(dir);
  }

 private:
  FileOps& ops_;
  std::unordered_set<std::string> swept_;
};

}  // namespace kvx
