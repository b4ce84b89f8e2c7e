#include "fileops/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "fileops/file_releaser.h"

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

constexpr std::string_view kTemporaryPrefix = ".kvx~";

// A name beside `to` for building its replacement; short, so that a long `to` cannot push it over
// the length limit of a name. The process id in it tells a leftover of a killed run from the
// file of a run still going.
fs::path sideName(const fs::path& to) {
  static std::atomic<unsigned> counter{0};
  return to.parent_path() / (std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "." +
                             std::to_string(counter++));
}

// The mark a buffer's name ends with, before the owner's process id and "~".
constexpr std::string_view kBufferMark = ".kvx";
// The longest name most file systems take, in bytes.
constexpr std::size_t kLongestName = 255;

// The process id that `digits` is wholly made of; 0 when it is not one.
pid_t processIdIn(std::string_view digits) {
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  return ec == std::errc() && end == digits.data() + digits.size() && pid > 0 ? pid : 0;
}

// The process id in a temporary name (".kvx~PID.N") or a buffer's name ("NAME.kvxPID~"); 0 for
// any other name, a user's own "NAME~" among them.
pid_t temporaryOwner(std::string_view name) {
  if (name.starts_with(kTemporaryPrefix)) {
    name.remove_prefix(kTemporaryPrefix.size());
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return 0;
    unsigned n = 0;
    const std::string_view counter = name.substr(dot + 1);
    auto [last, ec] = std::from_chars(counter.data(), counter.data() + counter.size(), n);
    if (ec != std::errc() || last != counter.data() + counter.size()) return 0;
    return processIdIn(name.substr(0, dot));
  }
  if (!name.ends_with('~')) return 0;
  name.remove_suffix(1);
  const std::size_t mark = name.rfind(kBufferMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  return processIdIn(name.substr(mark + kBufferMark.size()));
}

// Puts the complete file `side` in place as `to`; a present `to` is replaced in one step, or,
// with replace false, makes it fail. `side` is gone afterwards either way.
bool publish(const fs::path& side, const fs::path& to, bool replace) {
  bool ok;
  if (replace) {
    ok = ::rename(side.c_str(), to.c_str()) == 0;
  } else {
    ok = ::renameat2(AT_FDCWD, side.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
    if (!ok && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a link fails on a present name as well.
      ok = ::link(side.c_str(), to.c_str()) == 0;
      ::unlink(side.c_str());
      return ok;
    }
  }
  if (!ok) ::unlink(side.c_str());
  return ok;
}

// When a new file is made durable: not here (its caller flushes it if it must), soon with the
// batch of buffers it belongs to, or here, before it is put in place.
enum class FlushWhen { Never, WithBatch, Now };

// A buffer this large starts going to disk as soon as it is written, so that its batch's flush
// finds it mostly done; for a smaller one the call costs more than it saves.
constexpr std::uint64_t kEarlyWriteBytes = 256 << 10;

// Writes `prefix` and the rest of `from` after `skip` bytes into the new file `to`, which must not
// exist; a file left half-written is removed.
bool spliceNew(const fs::path& to, std::string_view prefix, const fs::path& from,
               std::uint64_t skip, FlushWhen flush) {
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
  if (ok && flush == FlushWhen::Now) ok = ::fsync(out.get()) == 0;
  if (ok && flush == FlushWhen::WithBatch &&
      prefix.size() + static_cast<std::uint64_t>(st.st_size) - skip >= kEarlyWriteBytes)
    ::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);  // a hint: failures show later
  ok = out.close() && ok;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// Builds the new content beside `to` and puts it in place whole, so that no one ever sees `to`
// cut off, a failure leaves an old `to` whole, and `from` may even be `to` itself. A symbolic
// link at `to` is replaced, not followed.
bool spliceInPlace(const fs::path& to, std::string_view prefix, const fs::path& from,
                   std::uint64_t skip, FlushWhen flush, bool replace) {
  fs::path side = sideName(to);
  return spliceNew(side, prefix, from, skip, flush) && publish(side, to, replace);
}

bool isRegular(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class RealOps final : public FileOps {
 public:
  bool MakeDir(const fs::path& dir) override {
    std::error_code ec;
    fs::create_directory(dir, ec);
    return fs::is_directory(dir, ec);
  }
  bool CopyFile(const fs::path& from, const fs::path& to, bool replace) override {
    return spliceInPlace(to, {}, from, 0, FlushWhen::Never, replace);
  }
  bool WriteSpliced(const fs::path& to, std::string_view prefix, const fs::path& from,
                    std::uint64_t skip) override {
    return spliceInPlace(to, prefix, from, skip, FlushWhen::Now, true);
  }
  bool CopySpliced(const fs::path& from, const fs::path& to, std::string_view prefix,
                   std::uint64_t skip) override {
    return spliceInPlace(to, prefix, from, skip, FlushWhen::Never, false);
  }
  bool WriteBuffer(const fs::path& to, std::string_view prefix, const fs::path& from,
                   std::uint64_t skip) override {
    return spliceNew(to, prefix, from, skip, FlushWhen::WithBatch);
  }
  bool LinkFile(const fs::path& from, const fs::path& to, bool replace) override {
    if (!isRegular(from)) return false;
    if (!replace) return ::link(from.c_str(), to.c_str()) == 0;
    fs::path side = sideName(to);
    return ::link(from.c_str(), side.c_str()) == 0 && publish(side, to, true);
  }
  bool FlushFileSystem(const fs::path& entry) override {
    Fd fd(::open(entry.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    return ::syncfs(fd.get()) == 0;
  }
  bool RemoveLeftovers(const fs::path& dir) override {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return false;
    bool clean = true;
    while (const dirent* e = ::readdir(d)) {
      pid_t owner = temporaryOwner(e->d_name);
      if (owner == 0 || owner == ::getpid()) continue;
      // A run still alive is writing it; EPERM too means the process exists.
      if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
      fs::path file = dir / e->d_name;
      if (isRegular(file) && ::unlink(file.c_str()) != 0) clean = false;
    }
    ::closedir(d);
    return clean;
  }
  bool Remove(const fs::path& file) override { return ::unlink(file.c_str()) == 0; }
  bool Rename(const fs::path& from, const fs::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  bool RenameOver(const fs::path& from, const fs::path& to, FileReleaser& releaser) override {
    // A handle that only names the file (no reading, nothing done to a device) keeps the replaced
    // file alive past the rename, until the releaser closes it.
    const int old = ::open(to.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const bool renamed = ::rename(from.c_str(), to.c_str()) == 0;
    if (old >= 0) {
      if (renamed)
        releaser.Release(old);
      else
        ::close(old);
    }
    return renamed;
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
  bool RemoveDir(const fs::path& dir) override { return ::rmdir(dir.c_str()) == 0; }
};

}  // namespace

bool FileOps::RenameOver(const fs::path& from, const fs::path& to, FileReleaser&) {
  return Rename(from, to);
}

EntryFacts FileOps::Look(const fs::path& entry, bool followLinks) {
  struct stat st {};
  EntryFacts facts;
  if ((followLinks ? ::stat(entry.c_str(), &st) : ::lstat(entry.c_str(), &st)) != 0) return facts;
  facts.type = S_ISREG(st.st_mode)   ? fs::file_type::regular
               : S_ISDIR(st.st_mode) ? fs::file_type::directory
               : S_ISLNK(st.st_mode) ? fs::file_type::symlink
                                     : fs::file_type::unknown;
  facts.size = S_ISREG(st.st_mode) ? static_cast<std::uintmax_t>(st.st_size) : 0;
  facts.device = static_cast<std::uint64_t>(st.st_dev);
  facts.inode = static_cast<std::uint64_t>(st.st_ino);
  return facts;
}

std::optional<std::uintmax_t> FileOps::FreeSpace(const fs::path& dir) {
  struct statvfs st {};
  if (::statvfs(dir.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uintmax_t>(st.f_bavail) * st.f_frsize;
}

bool FileOps::CanWriteIn(const fs::path& dir) {
  // access() also says no on a file system mounted read-only, even to root.
  return IsFolder(dir) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool FileOps::SameEntry(const fs::path& a, const fs::path& b) {
  EntryFacts x = Look(a), y = Look(b);
  return x.exists() && y.exists() && x.device == y.device && x.inode == y.inode;
}

FileOps& RealFileOps() {
  static RealOps ops;
  return ops;
}

bool IsTemporaryName(std::string_view name) { return temporaryOwner(name) != 0; }

fs::path BufferNameOf(const fs::path& file) {
  const std::string mark = std::string(kBufferMark) + std::to_string(::getpid()) + "~";
  std::string name = file.filename().string();
  // A name near the limit gives way to the mark, never in the middle of a character.
  if (name.size() + mark.size() > kLongestName) {
    std::size_t keep = kLongestName - mark.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return file.parent_path() / (name + mark);
}

}  // namespace kvx
