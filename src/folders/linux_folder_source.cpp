#include "folders/linux_folder_source.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

#include "fileops/whole_file.h"
#include "folders/mount_table.h"

namespace kvx {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeOfUser() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return pw->pw_dir;
  return "/";
}

// udev names the links "\x20" for a blank and so on.
std::string DecodeLabel(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

// Volume labels by the real path of their device.
std::map<std::string, std::string> LabelsByDevice(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return out;
  while (const dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    char real[PATH_MAX];
    if (::realpath((folder + "/" + name).c_str(), real) != nullptr)
      out.emplace(real, DecodeLabel(name));
  }
  return out;
}

}  // namespace

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

LinuxFolderSource::LinuxFolderSource(LinuxFolderPlaces places) : places_(std::move(places)) {
  if (places_.home.empty()) places_.home = HomeOfUser();
  places_.home = WithoutTrailingSlash(places_.home);
  if (places_.mountTable.empty()) places_.mountTable = "/proc/self/mountinfo";
  if (places_.labels.empty()) places_.labels = "/dev/disk/by-label";
  if (places_.trash.empty()) {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base =
        data != nullptr && data[0] == '/' ? std::string(data) : places_.home + "/.local/share";
    places_.trash = base + "/Trash/files";
  }
}

std::vector<DriveInfo> LinuxFolderSource::Drives() {
  const std::map<std::string, std::string> labels = LabelsByDevice(places_.labels);
  std::vector<DriveInfo> out;
  for (const MountEntry& m : ParseMountTable(ReadWholeFile(places_.mountTable).bytes)) {
    // Bind mounts of single files (a container's /etc/hosts) are no volumes.
    if (!IsDriveMount(m) || !IsDirectory(m.mountPoint)) continue;
    DriveInfo drive{WithoutTrailingSlash(m.mountPoint), {}, IsNetworkMount(m)};
    char real[PATH_MAX];
    if (::realpath(m.device.c_str(), real) != nullptr)
      if (auto it = labels.find(real); it != labels.end()) drive.label = it->second;
    // A later mount on the same place hides the earlier one.
    bool replaced = false;
    for (DriveInfo& d : out)
      if (d.mountPoint == drive.mountPoint) {
        d = drive;
        replaced = true;
      }
    if (!replaced) out.push_back(std::move(drive));
  }
  return out;
}

std::optional<std::vector<std::string>> LinuxFolderSource::SubFolders(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> out;
  const std::string prefix = folder == "/" ? folder : folder + "/";
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // A link to a folder is a folder; d_type spares a stat for everything else.
    if (e->d_type == DT_DIR ||
        ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) && IsDirectory(prefix + e->d_name)))
      out.emplace_back(name);
  }
  return out;
}

std::optional<std::string> LinuxFolderSource::TrashFolder() {
  if (!IsDirectory(places_.trash)) return std::nullopt;
  return places_.trash;
}

bool LinuxFolderSource::Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace kvx
