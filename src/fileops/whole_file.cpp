#include "fileops/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileops/file_descriptor.h"

namespace kvx {

FileBytes ReadWholeFile(const std::filesystem::path& file, const WholeFileRead& how) {
  FileBytes out;
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (how.followLinks ? 0 : O_NOFOLLOW);
  FileDescriptor in(::open(file.c_str(), flags));
  struct stat st {};
  if (!in || ::fstat(in.get(), &st) != 0) {
    out.result = FileResult::LastError();
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    out.result = FileResult::Failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return out;
  }
  if (static_cast<std::uint64_t>(st.st_size) > how.largest) {
    out.result = FileResult::Failure(EFBIG);
    return out;
  }
  // Sized from the start; a file that grew meanwhile is read on to its new end.
  out.bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  char more[4096];
  for (;;) {
    const bool full = got == out.bytes.size();
    const ssize_t n = full ? ::read(in.get(), more, sizeof more)
                           : ::read(in.get(), out.bytes.data() + got, out.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.result = FileResult::LastError();
      out.bytes.clear();
      return out;
    }
    if (n == 0) break;
    if (full) out.bytes.append(more, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  out.bytes.resize(got);
  return out;
}

FileResult WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileResult::LastError();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

FileResult WriteWholeFile(const std::filesystem::path& file, const std::filesystem::path& side,
                          std::string_view bytes) {
  FileDescriptor out(::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!out) return FileResult::LastError();
  FileResult result = WriteAll(out.get(), bytes);
  if (result) result = FileResult::Check(::fsync(out.get()) == 0);
  if (FileResult closed = FileResult::Check(out.Close()); result && !closed) result = closed;
  if (result) result = FileResult::Check(::rename(side.c_str(), file.c_str()) == 0);
  if (!result) ::unlink(side.c_str());
  return result;
}

}  // namespace kvx
