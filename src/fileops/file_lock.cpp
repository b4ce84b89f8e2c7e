#include "fileops/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

namespace kvx {

LockResult FileLock::Lock(const std::filesystem::path& file, LockMode mode,
                          std::chrono::milliseconds wait, bool create) {
  if (!fd_) {
    // Written where it can be: some network file systems lock only files open for writing. Not
    // blocking, so that a pipe put in its place is refused instead of waited on.
    const int flags = O_CLOEXEC | O_NONBLOCK | (create ? O_CREAT : 0);
    FileDescriptor fd(::open(file.c_str(), O_RDWR | flags, 0666));
    if (!fd && (errno == EACCES || errno == EROFS || errno == EISDIR))
      fd.Reset(::open(file.c_str(), O_RDONLY | flags));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return LockResult::Failed;
    fd_ = std::move(fd);
  }
  const int operation = (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (::flock(fd_.get(), operation) == 0) {
      mode_ = mode;
      return LockResult::Locked;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      Unlock();
      return LockResult::Failed;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      Unlock();
      return LockResult::Busy;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(32));
  }
}

void FileLock::Unlock() { fd_.Reset(); }

}  // namespace kvx
