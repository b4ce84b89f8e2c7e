#pragma once
// The file system as the folder tree sees it, paths as UTF-8 text on every system.

#include <optional>
#include <string>
#include <vector>

namespace kvx {

// The names of `folder`'s sub-folders (links to folders among them), hidden ones included, in the
// order the file system gives them; nullopt when the folder cannot be read.
std::optional<std::vector<std::string>> ListSubFolders(const std::string& folder);
// A file or folder, or a link, has that path.
bool PathExists(const std::string& path);
// A folder has that path, a link followed.
bool IsFolder(const std::string& path);

}  // namespace kvx
