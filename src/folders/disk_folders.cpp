#include "folders/disk_folders.h"

#include <filesystem>
#include <system_error>

#include "common/utf8_path.h"

namespace kvx {

namespace fs = std::filesystem;

std::optional<std::vector<std::string>> ListSubFolders(const std::string& folder) {
  std::error_code ec;
  fs::directory_iterator it(PathFromUtf8(folder), ec);
  if (ec) return std::nullopt;
  std::vector<std::string> out;
  // A link to a folder is a folder; the type the listing gives spares a look at everything else.
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec))
    if (std::error_code typeError; it->is_directory(typeError))
      out.push_back(Utf8FromPath(it->path().filename()));
  return out;
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(PathFromUtf8(path), ec));
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(PathFromUtf8(path), ec);
}

}  // namespace kvx
