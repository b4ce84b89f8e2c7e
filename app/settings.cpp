/*
 * Finds where the settings file lives and reads and writes the base and music folders in its
 * "Setting" section. ReadIni falls back to the platform defaults. The setters cut every path to
 * kSettingCapacity, so values read from the file and values typed by the user meet the same limit.
 * WriteIni makes the file's folder first, since SettingsFileFor may point into a configuration
 * folder that does not exist yet.
 */
#include "settings.h"

#include <cstdlib>
#include <utility>

#include "common/ini_file.h"
#include "common/utf8_cut.h"
#include "export/song_browser.h"

namespace kvx::app {
namespace {
constexpr std::string_view kSection = "Setting";
constexpr std::string_view kBaseKey = "BasePath";
constexpr std::string_view kMusicKey = "MusicPath";
}  // namespace

std::filesystem::path SettingsFileOf(const std::filesystem::path& program) {
  std::filesystem::path file = program;
  file.replace_extension(".ini");
  return file;
}

std::filesystem::path SettingsFileFor(const std::filesystem::path& program,
                                      const std::function<const char*(const char*)>& environment) {
  std::filesystem::path beside = SettingsFileOf(program);
  std::error_code error;
  // The error-code overload is used, so a file whose existence cannot be checked counts as absent
  // instead of throwing.
  if (std::filesystem::exists(beside, error)) return beside;
  std::filesystem::path config;
  // A relative XDG_CONFIG_HOME is invalid and ignored.
  if (const char* xdg = environment("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    config = xdg;
  else if (const char* home = environment("HOME"); home && *home)
    config = std::filesystem::path(home) / ".config";
  else
    return beside;
  // With XDG_CONFIG_HOME=/cfg this gives /cfg/kvexchange/kvexchange.ini; with only HOME=/home/u it
  // gives /home/u/.config/kvexchange/kvexchange.ini.
  return config / "kvexchange" / "kvexchange.ini";
}

#ifdef _WIN32
std::string DefaultBasePath() { return "C:\\Kavolta"; }
std::string DefaultMusicPath() { return "C:\\Kavolta\\Music"; }
#else
static std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An unset HOME gives an empty string, so the defaults become the relative paths Kavolta and
  // Kavolta/Music.
  return home ? home : "";
}
std::string DefaultBasePath() { return (std::filesystem::path(HomeFolder()) / "Kavolta").string(); }
std::string DefaultMusicPath() {
  return (std::filesystem::path(HomeFolder()) / "Kavolta" / "Music").string();
}
#endif

Settings::Settings(std::filesystem::path file) : file_(std::move(file)) {}

// Values read go through the setters, so an overlong path in the file is cut as it loads.
void Settings::ReadIni() {
  const IniFile ini(file_);
  SetBasePath(ini.ReadString(kSection, kBaseKey, DefaultBasePath()));
  SetMusicPath(ini.ReadString(kSection, kMusicKey, DefaultMusicPath()));
}

void Settings::WriteIni() const {
  // A folder that cannot be made shows as the write's own failure below.
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  IniFile ini(file_);
  ini.WriteString(kSection, kBaseKey, basePath_);
  ini.WriteString(kSection, kMusicKey, musicPath_);
}

void Settings::SetBasePath(std::string_view path) { basePath_ = CutUtf8(path, kSettingCapacity); }

void Settings::SetMusicPath(std::string_view path) { musicPath_ = CutUtf8(path, kSettingCapacity); }

}  // namespace kvx::app
