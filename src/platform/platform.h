#pragma once
// What the program asks of the operating system beyond the standard library: processes, the
// user's folder, local time, the terminal and the command line. One implementation per system
// (platform_posix.cpp, platform_windows.cpp), the only files that include the system's headers.
// Texts and paths crossing here are UTF-8.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::platform {

// This process's id.
std::int64_t CurrentProcessId();
// A process with the id `pid` runs on this machine, whoever it belongs to.
bool ProcessAlive(std::int64_t pid);

// The user's home folder: absolute, without a trailing separator unless it is a root.
std::string HomeFolder();

struct DriveVolume {
  std::string root;   // "C:\\"
  std::string label;  // the volume's label; empty when it has none or cannot be read
  bool network = false;
};
// The drives by their letters, in letter order, on Windows; none elsewhere, where the mount table
// tells the volumes (folders/mount_table.h).
std::vector<DriveVolume> Drives();

// `when` as a calendar time in the local time zone, or in UTC; nullopt when out of range.
std::optional<std::tm> LocalTime(std::time_t when);
std::optional<std::tm> UtcTime(std::time_t when);

struct FileFacts {
  bool regular = false;  // a plain file, not a folder, device or pipe
  std::uint64_t size = 0;
  std::time_t modified = 0;  // the last write
  std::uint64_t volume = 0;  // with `file`, tells the file from every other on the machine
  std::uint64_t file = 0;
  std::int64_t modifiedNs = 0;  // the last write, in nanoseconds since 1970
  std::int64_t changedNs = 0;   // the last change to the content or to the file's own details
};
// What `path` names, a link followed, in one look; nullopt when nothing can be seen there.
std::optional<FileFacts> LookAt(const std::filesystem::path& path);

enum class Appending { Done, Missing, Failed };
// Adds `bytes` at the end of the regular file `path` (a link there refused, nothing created) in
// one write: two programs appending at once interleave whole pieces, not their bytes.
Appending AppendToFile(const std::filesystem::path& path, std::string_view bytes);

// The standard error stream is a terminal (a console window on Windows).
bool StandardErrorIsTerminal();
// The program's arguments in UTF-8: Windows hands `argv` over in the ANSI code page, which cannot
// spell every file name, so there they are read again from the wide command line.
std::vector<std::string> Utf8Arguments(int argc, char** argv);
// Makes the console show the UTF-8 the program writes (Windows); elsewhere it already does.
void UseUtf8Console();

}  // namespace kvx::platform
