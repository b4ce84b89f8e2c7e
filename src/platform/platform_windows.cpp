/*
 * Maps the platform calls and InputFile onto Win32. Paths reach the wide-character calls through
 * path::c_str(), and wide texts come back as UTF-8 through std::filesystem::path. Facts are always
 * taken from an open handle, so LookAt, InputFile and AppendToFile share factsOf. InputFile keeps
 * the HANDLE cast into handle_, where -1 equals INVALID_HANDLE_VALUE. WriterLockHeld probes the
 * single byte at kLockOffsetHigh and kLockOffsetLow.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/input_file.h"
#include "platform/platform.h"

namespace kvx::platform {
namespace {

std::wstring environmentVariable(const wchar_t* name) {
  // The first call, with no buffer, gives the length including the terminating null, or 0 when the
  // variable is unset. The second call gives the count without the null, so the resize drops it.
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

std::string utf8Of(const std::wstring& wide) {
  const std::u8string text = std::filesystem::path(wide).u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::int64_t CurrentProcessId() { return ::GetCurrentProcessId(); }

bool ProcessAlive(std::int64_t pid) {
  // A process id is a DWORD; a value outside that range cannot name a process.
  if (pid <= 0 || pid > 0xFFFFFFFF) return false;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Denied: the process exists but belongs to another user.
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  // An open can succeed for a process that has already exited, so the exit code must still read
  // STILL_ACTIVE.
  const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

std::string HomeFolder() {
  std::wstring home = environmentVariable(L"USERPROFILE");
  // USERPROFILE comes first, else HOMEDRIVE joined to HOMEPATH. Separators are stripped only past
  // three characters, so "C:\Users\a\" becomes "C:\Users\a" while "C:\" stays a root.
  if (home.empty()) home = environmentVariable(L"HOMEDRIVE") + environmentVariable(L"HOMEPATH");
  while (home.size() > 3 && (home.back() == L'\\' || home.back() == L'/')) home.pop_back();
  return home.empty() ? "C:\\" : utf8Of(home);
}

std::vector<DriveVolume> Drives() {
  std::vector<DriveVolume> out;
  const DWORD letters = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    // Bit i of the mask is drive letter 'A' + i, so bit 2 gives the root "C:\".
    if ((letters & (DWORD{1} << i)) == 0) continue;
    const std::wstring root{static_cast<wchar_t>(L'A' + i), L':', L'\\'};
    DriveVolume drive{utf8Of(root), {}, ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE};
    // An empty card reader or a share that does not answer gives no label; that is no error.
    const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS);
    // The buffer is zeroed and one character longer than MAX_PATH, the size the call is given.
    wchar_t label[MAX_PATH + 1] = {};
    if (::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                nullptr, 0))
      drive.label = utf8Of(label);
    ::SetErrorMode(oldMode);
    out.push_back(std::move(drive));
  }
  return out;
}

std::optional<std::tm> LocalTime(std::time_t when) {
  std::tm out{};
  if (::localtime_s(&out, &when) != 0) return std::nullopt;
  return out;
}

std::optional<std::tm> UtcTime(std::time_t when) {
  std::tm out{};
  if (::gmtime_s(&out, &when) != 0) return std::nullopt;
  return out;
}

namespace {

std::int64_t nanosecondsSince1970(std::uint64_t ticks) {
  // FILETIME counts 100 ns from 1601.
  constexpr std::int64_t kTicksTo1970 = 116444736000000000;
  // Exactly kTicksTo1970 ticks give 0 and ten ticks more give 1000 ns; times before 1970 come out
  // negative.
  return (static_cast<std::int64_t>(ticks) - kTicksTo1970) * 100;
}

std::uint64_t ticksOf(const FILETIME& t) {
  return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

std::optional<FileFacts> factsOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  // Without the main information there are no facts at all; the basic information only adds the
  // change time.
  if (!::GetFileInformationByHandle(file, &info)) return std::nullopt;
  FILE_BASIC_INFO basic{};
  const bool haveBasic =
      ::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0;
  FileFacts facts;
  // A pipe or a console is no disk file, and a folder handle, which LookAt can open, carries the
  // folder attribute; neither counts as regular.
  facts.regular = ::GetFileType(file) == FILE_TYPE_DISK &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  facts.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  facts.modifiedNs = nanosecondsSince1970(ticksOf(info.ftLastWriteTime));
  facts.modified = static_cast<std::time_t>(facts.modifiedNs / 1000000000);
  facts.volume = info.dwVolumeSerialNumber;
  facts.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  // Without the change time, the last write stands for it.
  facts.changedNs =
      haveBasic ? nanosecondsSince1970(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart))
                : facts.modifiedNs;
  return facts;
}

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The system's error `error` in the portable numbers where it has one; else as it is.
std::error_code portableError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
      return std::make_error_code(std::errc::permission_denied);
    // A file opened elsewhere without sharing and a locked range both read as busy.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::make_error_code(std::errc::device_or_resource_busy);
    case ERROR_TOO_MANY_OPEN_FILES:
      return std::make_error_code(std::errc::too_many_files_open);
    case ERROR_FILENAME_EXCED_RANGE:
      return std::make_error_code(std::errc::filename_too_long);
    default:
      return {static_cast<int>(error), std::system_category()};
  }
}

// The writer's lock is one byte far past any file's end: Windows locks keep other opens from
// reading what they cover, and readers must still read the locked file.
constexpr DWORD kLockOffsetHigh = 0x7fffffff, kLockOffsetLow = 0xfffffffe;

}  // namespace

// Only attribute reading is asked, and FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well,
// so a folder yields facts with regular false instead of nullopt.
std::optional<FileFacts> LookAt(const std::filesystem::path& path) {
  // CreateFileW follows a link where the attributes of the path itself would not.
  HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileFacts> facts = factsOf(file);
  ::CloseHandle(file);
  return facts;
}

InputFile::InputFile(const std::filesystem::path& path, bool followLinks) {
  // Shared every way: a reader must never keep another program from renaming or deleting.
  HANDLE file = ::CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // Opening a folder without backup semantics fails as access denied. Only a real folder at the
    // path turns that into NotAFile with EISDIR; other denials stay Failed.
    const bool folder = error == ERROR_ACCESS_DENIED && std::filesystem::is_directory(path);
    opening_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Opening::Missing
               : folder                                                       ? Opening::NotAFile
                                                                              : Opening::Failed;
    error_ = folder ? std::make_error_code(std::errc::is_a_directory) : portableError(error);
    return;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  const std::optional<FileFacts> facts = factsOf(file);
  if (!facts) {
    // GetLastError is read before close, whose CloseHandle could replace it.
    error_ = portableError(::GetLastError());
    close();
    return;
  }
  facts_ = *facts;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // With followLinks false, FILE_FLAG_OPEN_REPARSE_POINT opened the link itself, so its reparse
  // attribute marks it. It is refused as ELOOP, as on POSIX.
  const bool link = !followLinks &&
                    ::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
                    (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!facts_.regular || link) {
    close();
    opening_ = Opening::NotAFile;
    error_ = std::make_error_code(link ? std::errc::too_many_symbolic_link_levels
                                       : std::errc::invalid_argument);
    return;
  }
  opening_ = Opening::Opened;
}

void InputFile::close() {
  if (handle_ != -1) ::CloseHandle(handleOf(handle_));
  handle_ = -1;
  opening_ = Opening::Failed;
}

std::optional<std::size_t> InputFile::ReadAt(std::uint64_t offset, char* into,
                                             std::size_t length) const {
  if (!ok()) return std::nullopt;
  std::size_t got = 0;
  // Each piece carries its own offset in OVERLAPPED, split into two 32-bit halves, and asks at
  // most 1 GiB because ReadFile counts in a DWORD; a 3 GiB request takes three pieces.
  while (got < length) {
    const std::uint64_t at = offset + got;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length - got, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(handleOf(handle_), into + got, want, &n, &where)) {
      // Reading at or past the end through an offset fails with ERROR_HANDLE_EOF. That is the
      // file's end, so the count so far is returned.
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

std::uint64_t InputFile::SizeNow() const {
  LARGE_INTEGER size{};
  if (!ok() || !::GetFileSizeEx(handleOf(handle_), &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

void InputFile::ExpectSequentialReading() const {}

bool InputFile::WriterLockHeld() const {
  OVERLAPPED where{};
  where.Offset = kLockOffsetLow;
  where.OffsetHigh = kLockOffsetHigh;
  // Without LOCKFILE_EXCLUSIVE_LOCK this asks for a shared lock, which fails with
  // ERROR_LOCK_VIOLATION only while another open holds that byte exclusively. A lock that is got
  // is released at once.
  if (!::LockFileEx(handleOf(handle_), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
    return ::GetLastError() == ERROR_LOCK_VIOLATION;
  ::UnlockFileEx(handleOf(handle_), 0, 1, 0, &where);
  return false;
}

Appending AppendToFile(const std::filesystem::path& path, std::string_view bytes) {
  // Asking only FILE_APPEND_DATA makes each write land at the file's end. OPEN_EXISTING creates
  // nothing, and the link itself is opened so that the check below can refuse it.
  HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // Only ERROR_FILE_NOT_FOUND counts as Missing; a missing folder on the way reads as Failed.
    return error == ERROR_FILE_NOT_FOUND ? Appending::Missing : Appending::Failed;
  }
  const std::optional<FileFacts> facts = factsOf(file);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  bool ok = facts && facts->regular &&
            ::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD n = 0;
    // Writes go in pieces of at most 1 GiB, and a write of 0 bytes counts as failure so the loop
    // ends.
    ok = ::WriteFile(file, bytes.data() + done, want, &n, nullptr) && n > 0;
    done += n;
  }
  ::CloseHandle(file);
  return ok ? Appending::Done : Appending::Failed;
}

bool StandardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(
      ::CommandLineToArgvW(::GetCommandLineW(), &count), ::LocalFree);
  // When the wide split gives a different count than argc, the ANSI arguments are kept as they
  // are.
  if (!wide || count != argc) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(utf8Of(wide.get()[i]));
  return out;
}

// Sets both the output and the input code page, so typed text arrives as UTF-8 as well.
void UseUtf8Console() {
  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleCP(CP_UTF8);
}

}  // namespace kvx::platform
