#include "common/file_ops.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace kvx {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies from the current offset of `in` to its end into `out`: in the kernel where it can,
// else in large blocks.
bool copyRest(int in, int out) {
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  static thread_local std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!writeAll(out, buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

// Writes `prefix` and the rest of `from` after `skip` bytes into a new `to`.
bool splice(const fs::path& to, std::string_view prefix, const fs::path& from, std::uint64_t skip,
            bool replace, bool sync) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.ok()) return false;
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (skip > static_cast<std::uint64_t>(st.st_size)) skip = static_cast<std::uint64_t>(st.st_size);
  if (::lseek(in.get(), static_cast<off_t>(skip), SEEK_SET) < 0) return false;
  mode_t mode = (st.st_mode & 07777) | S_IWUSR;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  Fd out(::open(to.c_str(), flags, mode));
  if (!out.ok()) return false;
  bool ok = writeAll(out.get(), prefix.data(), prefix.size()) && copyRest(in.get(), out.get());
  if (ok) ::fchmod(out.get(), mode);  // the umask must not narrow the original's permissions
  if (ok && sync) ok = ::fsync(out.get()) == 0;
  ok = out.close() && ok;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

class RealOps final : public FileOps {
 public:
  bool MakeDir(const fs::path& dir) override {
    std::error_code ec;
    fs::create_directory(dir, ec);
    return fs::is_directory(dir, ec);
  }
  bool CopyFile(const fs::path& from, const fs::path& to, bool replace) override {
    if (!replace && fs::exists(fs::symlink_status(to))) return false;
    return splice(to, {}, from, 0, replace, false);
  }
  bool WriteSpliced(const fs::path& to, std::string_view prefix, const fs::path& from,
                    std::uint64_t skip) override {
    return splice(to, prefix, from, skip, true, true);
  }
  bool Remove(const fs::path& file) override { return ::unlink(file.c_str()) == 0; }
  bool Rename(const fs::path& from, const fs::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  bool MakeWritable(const fs::path& file) override {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    if (st.st_mode & S_IWUSR) return true;
    return ::chmod(file.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
  }
};

}  // namespace

FileOps& RealFileOps() {
  static RealOps ops;
  return ops;
}

}  // namespace kvx
