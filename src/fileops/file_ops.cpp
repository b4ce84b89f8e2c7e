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

#include "fileops/file_descriptor.h"
#include "fileops/file_releaser.h"
#include "fileops/whole_file.h"

namespace kvx {
namespace {

// Copies from the current offset of `in` to its end into `out`: in the kernel where it can,
// else in large blocks.
FileResult copyRest(int in, int out) {
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return {};
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
      return FileResult::LastError();
    break;
  }
  static thread_local std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileResult::LastError();
    }
    if (FileResult written = WriteAll(out, {buffer.data(), static_cast<std::size_t>(n)}); !written)
      return written;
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
FileResult publish(const fs::path& side, const fs::path& to, bool replace) {
  FileResult result;
  if (replace) {
    result = FileResult::Check(::rename(side.c_str(), to.c_str()) == 0);
  } else {
    result = FileResult::Check(
        ::renameat2(AT_FDCWD, side.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0);
    if (!result && (result.error().value() == EINVAL || result.error().value() == ENOSYS)) {
      // A file system without the no-replace rename: a link fails on a present name as well.
      result = FileResult::Check(::link(side.c_str(), to.c_str()) == 0);
      ::unlink(side.c_str());
      return result;
    }
  }
  if (!result) ::unlink(side.c_str());
  return result;
}

// When a new file is made durable: not here (its caller flushes it if it must), soon with the
// batch of buffers it belongs to, or here, before it is put in place.
enum class FlushWhen { Never, WithBatch, Now };

// A buffer this large starts going to disk as soon as it is written, so that its batch's flush
// finds it mostly done; for a smaller one the call costs more than it saves.
constexpr std::uint64_t kEarlyWriteBytes = 256 << 10;

// Writes `prefix` and the rest of `from` after `skip` bytes into the new file `to`, which must not
// exist; a file left half-written is removed.
FileResult spliceNew(const fs::path& to, std::string_view prefix, const fs::path& from,
                     std::uint64_t skip, FlushWhen flush) {
  // Non-blocking, so that a pipe in place of the source is refused instead of waited on.
  FileDescriptor in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in) return FileResult::LastError();
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return FileResult::LastError();
  if (!S_ISREG(st.st_mode)) return FileResult::Failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  if (skip > static_cast<std::uint64_t>(st.st_size)) skip = static_cast<std::uint64_t>(st.st_size);
  if (::lseek(in.get(), static_cast<off_t>(skip), SEEK_SET) < 0) return FileResult::LastError();
  mode_t mode = (st.st_mode & 0777) | S_IWUSR;
  FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!out) return FileResult::LastError();
  FileResult result = WriteAll(out.get(), prefix);
  if (result) result = copyRest(in.get(), out.get());
  // The umask must not narrow the original's permissions.
  if (result) result = FileResult::Check(::fchmod(out.get(), mode) == 0);
  if (result && flush == FlushWhen::Now) result = FileResult::Check(::fsync(out.get()) == 0);
  if (result && flush == FlushWhen::WithBatch &&
      prefix.size() + static_cast<std::uint64_t>(st.st_size) - skip >= kEarlyWriteBytes)
    ::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);  // a hint: failures show later
  if (FileResult closed = FileResult::Check(out.Close()); result) result = closed;
  if (!result) ::unlink(to.c_str());
  return result;
}

// Builds the new content beside `to` and puts it in place whole, so that no one ever sees `to`
// cut off, a failure leaves an old `to` whole, and `from` may even be `to` itself. A symbolic
// link at `to` is replaced, not followed.
FileResult spliceInPlace(const fs::path& to, std::string_view prefix, const fs::path& from,
                         std::uint64_t skip, FlushWhen flush, bool replace) {
  fs::path side = sideName(to);
  FileResult result = spliceNew(side, prefix, from, skip, flush);
  return result ? publish(side, to, replace) : result;
}

bool isRegular(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Opens the existing `file` for writing, a link in its place refused.
FileDescriptor openForWriting(const fs::path& file) {
  return FileDescriptor(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
}

// `result`, or the failure of closing `fd` after it succeeded.
FileResult closing(FileDescriptor& fd, FileResult result) {
  FileResult closed = FileResult::Check(fd.Close());
  return result ? closed : result;
}

class RealOps final : public FileOps {
 public:
  FileResult MakeDir(const fs::path& dir) override {
    if (::mkdir(dir.c_str(), 0777) == 0) return {};
    FileResult result = FileResult::LastError();
    struct stat st {};
    return result.error().value() == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
               ? FileResult()
               : result;
  }
  FileResult CopyFile(const fs::path& from, const fs::path& to, bool replace) override {
    return spliceInPlace(to, {}, from, 0, FlushWhen::Never, replace);
  }
  FileResult WriteSpliced(const fs::path& to, std::string_view prefix, const fs::path& from,
                          std::uint64_t skip) override {
    return spliceInPlace(to, prefix, from, skip, FlushWhen::Now, true);
  }
  FileResult CopySpliced(const fs::path& from, const fs::path& to, std::string_view prefix,
                         std::uint64_t skip) override {
    return spliceInPlace(to, prefix, from, skip, FlushWhen::Never, false);
  }
  FileResult WriteBuffer(const fs::path& to, std::string_view prefix, const fs::path& from,
                         std::uint64_t skip) override {
    return spliceNew(to, prefix, from, skip, FlushWhen::WithBatch);
  }
  FileResult LinkFile(const fs::path& from, const fs::path& to, bool replace) override {
    if (!isRegular(from))
      return FileResult::Failure(::access(from.c_str(), F_OK) == 0 ? EINVAL : ENOENT);
    if (!replace) return FileResult::Check(::link(from.c_str(), to.c_str()) == 0);
    fs::path side = sideName(to);
    FileResult result = FileResult::Check(::link(from.c_str(), side.c_str()) == 0);
    return result ? publish(side, to, true) : result;
  }
  FileResult FlushFileSystem(const fs::path& entry) override {
    FileDescriptor fd(::open(entry.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return FileResult::LastError();
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return FileResult::Failure(EINVAL);
    return FileResult::Check(::syncfs(fd.get()) == 0);
  }
  FileResult RemoveLeftovers(const fs::path& dir) override {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return FileResult::LastError();
    FileResult result;
    while (const dirent* e = ::readdir(d)) {
      pid_t owner = temporaryOwner(e->d_name);
      if (owner == 0 || owner == ::getpid()) continue;
      // A run still alive is writing it; EPERM too means the process exists.
      if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
      fs::path file = dir / e->d_name;
      if (isRegular(file) && ::unlink(file.c_str()) != 0) result = FileResult::LastError();
    }
    ::closedir(d);
    return result;
  }
  FileResult Remove(const fs::path& file) override {
    return FileResult::Check(::unlink(file.c_str()) == 0);
  }
  FileResult Rename(const fs::path& from, const fs::path& to) override {
    return FileResult::Check(::rename(from.c_str(), to.c_str()) == 0);
  }
  FileResult RenameOver(const fs::path& from, const fs::path& to, FileReleaser& releaser) override {
    // A handle that only names the file (no reading, nothing done to a device) keeps the replaced
    // file alive past the rename, until the releaser closes it.
    FileDescriptor old(::open(to.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    FileResult renamed = FileResult::Check(::rename(from.c_str(), to.c_str()) == 0);
    if (old && renamed) releaser.Release(old.Release());
    return renamed;
  }
  FileResult MakeWritable(const fs::path& file) override {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return FileResult::LastError();
    if (st.st_mode & S_IWUSR) return {};
    return FileResult::Check(::chmod(file.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0);
  }
  FileResult WriteFile(const fs::path& to, std::string_view bytes) override {
    return WriteWholeFile(to, sideName(to), bytes);
  }
  FileResult WriteAt(const fs::path& file, std::uint64_t offset, std::string_view bytes) override {
    FileDescriptor out = openForWriting(file);
    if (!out) return FileResult::LastError();
    auto at = static_cast<off_t>(offset);
    while (!bytes.empty()) {
      ssize_t n = ::pwrite(out.get(), bytes.data(), bytes.size(), at);
      if (n < 0) {
        if (errno == EINTR) continue;
        return FileResult::LastError();
      }
      at += n;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return closing(out, {});
  }
  FileResult Flush(const fs::path& file) override {
    FileDescriptor out = openForWriting(file);
    if (!out) return FileResult::LastError();
    return closing(out, FileResult::Check(::fsync(out.get()) == 0));
  }
  FileResult Truncate(const fs::path& file, std::uint64_t size) override {
    FileDescriptor out = openForWriting(file);
    if (!out) return FileResult::LastError();
    FileResult result = FileResult::Check(::ftruncate(out.get(), static_cast<off_t>(size)) == 0);
    if (result) result = FileResult::Check(::fsync(out.get()) == 0);
    return closing(out, result);
  }
  FileResult RemoveDir(const fs::path& dir) override {
    return FileResult::Check(::rmdir(dir.c_str()) == 0);
  }
};

}  // namespace

FileResult FileOps::RenameOver(const fs::path& from, const fs::path& to, FileReleaser&) {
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
