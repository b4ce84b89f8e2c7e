#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/platform.h"

namespace kvx::platform {

std::int64_t CurrentProcessId() { return ::getpid(); }

bool ProcessAlive(std::int64_t pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // EPERM: the process exists but belongs to another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string HomeFolder() {
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/')
    home = env;
  else if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    home = pw->pw_dir;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home.empty() ? "/" : home;
}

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
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileFacts{S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size), st.st_mtime};
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void UseUtf8Console() {}

}  // namespace kvx::platform
