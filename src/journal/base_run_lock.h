#pragma once
// The lock a run that changes a base's files (an import, tags rewritten in the music folder, an
// undo) holds for its whole length: two such runs never work on one base at once, so neither
// replaces what the other is about to write over. A second run is refused at once rather than
// kept waiting, since the first may take long and the window could not show why nothing happens.

#include <filesystem>

#include "fileops/file_lock.h"

namespace kvx {

namespace fs = std::filesystem;

class BaseRunLock {
 public:
  // Takes the lock of the base at `baseFolder` (a file in its runs folder, made when missing).
  // Throws the user's message when another run holds it or it cannot be taken.
  explicit BaseRunLock(const fs::path& baseFolder);

 private:
  FileLock lock_;
};

// The file whose lock the runs on the base at `baseFolder` take.
fs::path BaseRunLockFileOf(const fs::path& baseFolder);

}  // namespace kvx
