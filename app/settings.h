#pragma once
// The two settings, the base folder and the music folder, kept in the settings file. Folders are
// native UTF-8 paths held to 255 characters.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kvx::app {

// The program's own file name with ".ini" in place of its extension.
std::filesystem::path SettingsFileOf(const std::filesystem::path& program);
// The settings file of an installed program: the one beside it when that file exists (a folder
// copied together keeps its settings), else kvexchange/kvexchange.ini in the user's configuration
// folder ($XDG_CONFIG_HOME, by default ~/.config), as the program's own folder is not writable.
std::filesystem::path SettingsFileFor(
    const std::filesystem::path& program,
    const std::function<const char*(const char*)>& environment = std::getenv);
// The defaults: "C:\Kavolta" and "C:\Kavolta\Music" on Windows, the home folder's "Kavolta"
// and "Kavolta/Music" elsewhere.
std::string DefaultBasePath();
std::string DefaultMusicPath();

class Settings {
 public:
  explicit Settings(std::filesystem::path file);

  // Reads both keys of section "Setting", a missing file or key giving the default. Never
  // creates the file.
  void ReadIni();
  // Writes both keys, keeping the rest of the file and making its folder when missing; throws
  // "Unable to write to <file>".
  void WriteIni() const;

  const std::string& BasePath() const { return basePath_; }
  const std::string& MusicPath() const { return musicPath_; }
  // Each cut to 255 characters.
  void SetBasePath(std::string_view path);
  void SetMusicPath(std::string_view path);
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
  std::string basePath_;
  std::string musicPath_;
};

}  // namespace kvx::app
