/*
 * Writes a file whole: WriteAll keeps writing until every byte is taken, and WriteWholeFile fills
 * a fresh side file, syncs it, closes it and renames it over the target, removing the side file
 * after any failure.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fileops/file_descriptor.h"
#include "fileops/whole_file.h"

namespace kvx {

FileResult WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A write interrupted by a signal is retried; a short write just moves past the bytes already
    // taken.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileResult::LastError();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

FileResult WriteWholeFile(const std::filesystem::path& file, const std::filesystem::path& side,
                          std::string_view bytes) {
  // O_EXCL makes this fail if `side` already exists, so a leftover side file is never written
  // into.
  FileDescriptor out(::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!out) return FileResult::LastError();
  FileResult result = WriteAll(out.get(), bytes);
  if (result) result = FileResult::Check(::fsync(out.get()) == 0);
  // Close always runs, but its error counts only when nothing failed earlier, so the first cause
  // is the one reported.
  if (FileResult closed = FileResult::Check(out.Close()); result && !closed) result = closed;
  if (result) result = FileResult::Check(::rename(side.c_str(), file.c_str()) == 0);
  if (!result) ::unlink(side.c_str());
  return result;
}

}  // namespace kvx
