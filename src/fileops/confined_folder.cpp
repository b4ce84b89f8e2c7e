/*
 * Decides whether paths lie inside a folder on the real file system by following links, and caches
 * for each parent folder whether it resolves inside.
 */
#include "fileops/confined_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace kvx {

bool PathWithin(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin(), oEnd = outer.end();
  auto i = inner.begin(), iEnd = inner.end();
  for (; o != oEnd; ++o, ++i) {
    // An empty last component of `outer` is its final separator, as in `/a/`.
    if (o->empty() && std::next(o) == oEnd) return true;  // a final separator
    if (i == iEnd || *i != *o) return false;
  }
  return true;
}

fs::path ConfinedFolder::RealPath(const fs::path& entry) {
  std::error_code ec;
  fs::path absolute = fs::absolute(entry, ec);
  // Falls back to the raw entry when `absolute` fails, and to the normal absolute path when
  // resolving fails.
  fs::path real = fs::weakly_canonical(ec ? entry : absolute, ec);
  return ec ? absolute.lexically_normal() : real;
}

bool ConfinedFolder::below(const fs::path& real) const {
  return real != real_ && PathWithin(real, real_);
}

bool ConfinedFolder::Holds(const fs::path& entry) {
  if (real_.empty()) real_ = RealPath(folder_);
  // A bare file name lies in the current folder.
  fs::path parent = entry.has_parent_path() ? entry.parent_path() : fs::path(".");
  auto [it, fresh] = parents_.try_emplace(parent.native(), false);
  if (fresh) {
    fs::path real = RealPath(parent);
    it->second = real == real_ || below(real);
  }
  if (!it->second) return false;
  struct stat st {};
  // A link at the entry itself must lead strictly below the folder, not to the folder.
  if (::lstat(entry.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return below(RealPath(entry));
  return true;
}

}  // namespace kvx
