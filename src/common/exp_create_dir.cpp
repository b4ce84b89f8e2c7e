#include "common/exp_create_dir.h"

#include <system_error>

namespace kvx {

bool ExpCreateDir(const fs::path& dir, FileOps& ops, PathResolver& resolver) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;  // the common case: one look, not one per folder
  fs::path prefix;
  bool made = false;  // below a folder just made (or planned) nothing can exist yet
  for (const fs::path& part : dir) {
    if (part.empty()) continue;  // the empty name after a final separator
    prefix /= part;
    if (!made) {
      fs::file_status st = fs::status(prefix, ec);
      if (fs::is_directory(st)) continue;
      if (fs::exists(st)) return false;
    }
    if (!ops.MakeDir(prefix)) return false;
    resolver.Added(prefix);
    made = true;
  }
  return true;
}

}  // namespace kvx
