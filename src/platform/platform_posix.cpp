/*
 * Maps the platform calls and InputFile onto POSIX system calls. InputFile keeps the descriptor
 * from open in handle_ and takes facts_ from fstat on that same descriptor, so the file checked is
 * the file read. Any failure after open closes it again, which leaves opening_ Failed unless a
 * refusal sets it afterwards. Reads use pread at explicit offsets, and the writer-lock probe uses
 * flock on the same descriptor.
 */
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/input_file.h"
#include "platform/platform.h"

namespace kvx::platform {
namespace {

// Fills FileFacts in its declared field order. Times become nanoseconds: tv_sec 2 with tv_nsec 5
// gives 2000000005.
FileFacts factsOf(const struct stat& st) {
  auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  return FileFacts{S_ISREG(st.st_mode),
                   static_cast<std::uint64_t>(st.st_size),
                   st.st_mtime,
                   static_cast<std::uint64_t>(st.st_dev),
                   static_cast<std::uint64_t>(st.st_ino),
                   ns(st.st_mtim),
                   ns(st.st_ctim)};
}

}  // namespace

std::int64_t CurrentProcessId() { return ::getpid(); }

bool ProcessAlive(std::int64_t pid) {
  // Zero or a negative id would make kill signal a process group or every process, and an id past
  // pid_t would wrap in the cast, so none of these counts as alive.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // EPERM: the process exists but belongs to another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string HomeFolder() {
  std::string home;
  // HOME is taken only when absolute, else the password database. Trailing slashes go but a lone
  // "/" stays, so "/home/a//" becomes "/home/a"; finding nothing gives "/".
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/')
    home = env;
  else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    home = pw->pw_dir;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home.empty() ? "/" : home;
}

std::vector<DriveVolume> Drives() { return {}; }

std::optional<std::tm> LocalTime(std::time_t when) {
  std::tm out{};
  if (::localtime_r(&when, &out) == nullptr) return std::nullopt;
  return out;
}

std::optional<std::tm> UtcTime(std::time_t when) {
  std::tm out{};
  if (::gmtime_r(&when, &out) == nullptr) return std::nullopt;
  return out;
}

std::optional<FileFacts> LookAt(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows links, as LookAt promises.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return factsOf(st);
}

InputFile::InputFile(const std::filesystem::path& path, bool followLinks) {
  // Non-blocking, so that a pipe is refused instead of waited on.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    error_.assign(errno, std::generic_category());
    // ENOTDIR counts as Missing because a part of the path is no folder; ELOOP is what O_NOFOLLOW
    // gives for a link.
    opening_ = errno == ENOENT || errno == ENOTDIR ? Opening::Missing
               : errno == ELOOP                    ? Opening::NotAFile
                                                   : Opening::Failed;
    return;
  }
  handle_ = fd;
  struct stat st {};
  // close sets opening_ to Failed, which stands for this failure.
  if (::fstat(fd, &st) != 0) {
    error_.assign(errno, std::generic_category());
    close();
    return;
  }
  facts_ = factsOf(st);
  if (!facts_.regular) {
    close();
    opening_ = Opening::NotAFile;
    error_ = std::make_error_code(S_ISDIR(st.st_mode) ? std::errc::is_a_directory
                                                      : std::errc::invalid_argument);
    return;
  }
  opening_ = Opening::Opened;
}

void InputFile::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  opening_ = Opening::Failed;
}

std::optional<std::size_t> InputFile::ReadAt(std::uint64_t offset, char* into,
                                             std::size_t length) const {
  if (!ok()) return std::nullopt;
  std::size_t got = 0;
  // Loops because pread may return fewer bytes than asked. An interrupted call is retried and 0
  // means the file's end, so with 30 bytes left and 100 asked it returns 30.
  while (got < length) {
    const ssize_t n = ::pread(static_cast<int>(handle_), into + got, length - got,
                              static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::uint64_t InputFile::SizeNow() const {
  struct stat st {};
  if (!ok() || ::fstat(static_cast<int>(handle_), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

void InputFile::ExpectSequentialReading() const {
  // Offset 0 with length 0 covers the whole file; the result is ignored.
  if (ok()) ::posix_fadvise(static_cast<int>(handle_), 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool InputFile::WriterLockHeld() const {
  const int fd = static_cast<int>(handle_);
  // A shared lock fails with EWOULDBLOCK only while another open holds the lock exclusively. A
  // lock that is got is dropped at once, and any other error reads as not held.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

Appending AppendToFile(const std::filesystem::path& path, std::string_view bytes) {
  // Not blocking on a pipe in the file's place.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  // Without O_CREAT a missing file is reported as Missing, never made.
  if (fd < 0) return errno == ENOENT ? Appending::Missing : Appending::Failed;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, so the loop cannot spin.
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok ? Appending::Done : Appending::Failed;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  // Arguments arrive as bytes and are copied as they are.
  return std::vector<std::string>(argv, argv + argc);
}

void UseUtf8Console() {}

}  // namespace kvx::platform
