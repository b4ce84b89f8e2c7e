/*
 * Close marks the descriptor -1 before closing it, so a second Close just returns true.
 */
#include "fileops/file_descriptor.h"

#include <unistd.h>

namespace kvx {

bool FileDescriptor::Close() {
  if (fd_ < 0) return true;
  return ::close(std::exchange(fd_, -1)) == 0;
}

void FileDescriptor::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace kvx
