#pragma once
// An advisory lock on a whole file, shared with other processes: readers share it, a writer holds
// it alone. The system drops it when the process ends, however it ends, so a lock found held
// always belongs to a live process.

#include <chrono>
#include <filesystem>

#include "fileops/file_descriptor.h"

namespace kvx {

enum class LockMode { Shared, Exclusive };

enum class LockResult {
  Locked,
  Busy,    // another holder did not let go in time
  Failed,  // the file cannot be opened or this file system does not lock
};

class FileLock {
 public:
  FileLock() = default;

  // Locks the file `file` in `mode`, waiting up to `wait` for holders that conflict; made when
  // `create` and missing. A lock already held by this object changes its mode (not in one step:
  // another may come between). Unless Locked, nothing is held afterwards.
  LockResult Lock(const std::filesystem::path& file, LockMode mode, std::chrono::milliseconds wait,
                  bool create = false);
  void Unlock();

  bool held() const { return fd_.ok(); }
  LockMode mode() const { return mode_; }

 private:
  FileDescriptor fd_;  // closing it drops the lock with the last handle of the open file
  LockMode mode_ = LockMode::Shared;
};

}  // namespace kvx
