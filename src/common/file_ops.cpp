#include "common/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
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

// A name beside `to` for building its replacement; short, so that a long `to` cannot push it over
// the length limit of a name.
fs::path sideName(const fs::path& to) {
  static std::atomic<unsigned> counter{0};
  return to.parent_path() /
         (".kvx~" + std::to_string(::getpid()) + "." + std::to_string(counter++));
}

// Writes `prefix` and the rest of `from` after `skip` bytes into the new file `to`, which must not
// exist; a file left half-written is removed.
bool spliceNew(const fs::path& to, std::string_view prefix, const fs::path& from,
               std::uint64_t skip, bool sync) {
  // Non-blocking, so that a pipe in place of the source is refused instead of waited on.
  Fd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in.ok()) return false;
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (skip > static_cast<std::uint64_t>(st.st_size)) skip = static_cast<std::uint64_t>(st.st_size);
  if (::lseek(in.get(), static_cast<off_t>(skip), SEEK_SET) < 0) return false;
  mode_t mode = (st.st_mode & 0777) | S_IWUSR;
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!out.ok()) return false;
  bool ok = writeAll(out.get(), prefix.data(), prefix.size()) && copyRest(in.get(), out.get());
  if (ok) ok = ::fchmod(out.get(), mode) == 0;  // the umask must not narrow the original's
  if (ok && sync) ok = ::fsync(out.get()) == 0;
  ok = out.close() && ok;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// Replaces `to` in one step by a file built beside it, so that a failure leaves the old `to`
// whole and `from` may even be `to` itself. A symbolic link at `to` is replaced, not followed.
bool spliceReplacing(const fs::path& to, std::string_view prefix, const fs::path& from,
                     std::uint64_t skip, bool sync) {
  fs::path side = sideName(to);
  if (!spliceNew(side, prefix, from, skip, sync)) return false;
  if (::rename(side.c_str(), to.c_str()) != 0) {
    ::unlink(side.c_str());
    return false;
  }
  return true;
}

class RealOps final : public FileOps {
 public:
  bool MakeDir(const fs::path& dir) override {
    std::error_code ec;
    fs::create_directory(dir, ec);
    return fs::is_directory(dir, ec);
  }
  bool CopyFile(const fs::path& from, const fs::path& to, bool replace) override {
    return replace ? spliceReplacing(to, {}, from, 0, false) : spliceNew(to, {}, from, 0, false);
  }
  bool WriteSpliced(const fs::path& to, std::string_view prefix, const fs::path& from,
                    std::uint64_t skip) override {
    return spliceReplacing(to, prefix, from, skip, true);
  }
  bool CopySpliced(const fs::path& from, const fs::path& to, std::string_view prefix,
                   std::uint64_t skip) override {
    return spliceNew(to, prefix, from, skip, false);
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
  bool WriteFile(const fs::path& to, std::string_view bytes) override {
    fs::path side = sideName(to);
    Fd out(::open(side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out.ok()) return false;
    bool ok = writeAll(out.get(), bytes.data(), bytes.size()) && ::fsync(out.get()) == 0;
    ok = out.close() && ok;
    if (ok) ok = ::rename(side.c_str(), to.c_str()) == 0;
    if (!ok) ::unlink(side.c_str());
    return ok;
  }
  bool WriteAt(const fs::path& file, std::uint64_t offset, std::string_view bytes) override {
    Fd out(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.ok()) return false;
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    auto at = static_cast<off_t>(offset);
    while (size > 0) {
      ssize_t n = ::pwrite(out.get(), data, size, at);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += n;
      at += n;
      size -= static_cast<std::size_t>(n);
    }
    return out.close();
  }
  bool Flush(const fs::path& file) override {
    Fd out(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.ok()) return false;
    bool ok = ::fsync(out.get()) == 0;
    return out.close() && ok;
  }
  bool Truncate(const fs::path& file, std::uint64_t size) override {
    Fd out(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!out.ok()) return false;
    bool ok = ::ftruncate(out.get(), static_cast<off_t>(size)) == 0 && ::fsync(out.get()) == 0;
    return out.close() && ok;
  }
};

}  // namespace

FileOps& RealFileOps() {
  static RealOps ops;
  return ops;
}

}  // namespace kvx
