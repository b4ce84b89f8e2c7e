#include <windows.h>
// After windows.h, which it needs.
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/platform.h"

namespace kvx::platform {
namespace {

std::wstring environmentVariable(const wchar_t* name) {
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
  if (pid <= 0 || pid > 0xFFFFFFFF) return false;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Denied: the process exists but belongs to another user.
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

std::string HomeFolder() {
  std::wstring home = environmentVariable(L"USERPROFILE");
  if (home.empty()) home = environmentVariable(L"HOMEDRIVE") + environmentVariable(L"HOMEPATH");
  while (home.size() > 3 && (home.back() == L'\\' || home.back() == L'/')) home.pop_back();
  return home.empty() ? "C:\\" : utf8Of(home);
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

std::optional<FileFacts> LookAt(const std::filesystem::path& path) {
  // CreateFileW follows a link where the attributes of the path itself would not.
  HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(file, &info);
  const DWORD type = ::GetFileType(file);
  ::CloseHandle(file);
  if (!ok) return std::nullopt;
  // FILETIME counts 100 ns from 1601; time_t seconds from 1970.
  constexpr std::uint64_t kTicksPerSecond = 10000000, kEpochSeconds = 11644473600;
  const std::uint64_t ticks = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                              info.ftLastWriteTime.dwLowDateTime;
  const bool regular =
      type == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return FileFacts{
      regular, (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
      static_cast<std::time_t>(ticks / kTicksPerSecond) - static_cast<std::time_t>(kEpochSeconds)};
}

bool StandardErrorIsTerminal() { return ::_isatty(::_fileno(stderr)) != 0; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(
      ::CommandLineToArgvW(::GetCommandLineW(), &count), ::LocalFree);
  if (!wide || count != argc) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(utf8Of(wide.get()[i]));
  return out;
}

void UseUtf8Console() {
  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleCP(CP_UTF8);
}

}  // namespace kvx::platform
