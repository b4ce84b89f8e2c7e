#pragma once
// An advisory lock on a whole file, shared with other processes: readers share it, a writer holds
// it alone. The system drops it when the process ends, however it ends, so a lock found held
// always belongs to a live process.

#include <chrono>
#include <filesystem>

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
  ~FileLock() { Unlock(); }
  FileLock(FileLock&& other) noexcept : fd_(other.fd_), mode_(other.mode_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the file `file` in `mode`, waiting up to `wait` for holders that conflict; made when
  // `create` and missing. A lock already held by this object changes its mode (not in one step:
  // another may come between). Unless Locked, nothing is held afterwards.
  LockResult Lock(const std::filesystem::path& file, LockMode mode, std::chrono::milliseconds wait,
                  bool create = false);
  void Unlock();

  bool held() const { return fd_ >= 0; }
  LockMode mode() const { return mode_; }

 private:
  int fd_ = -1;
  LockMode mode_ = LockMode::Shared;
};

}  // namespace kvx
