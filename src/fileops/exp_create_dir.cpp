#include "fileops/exp_create_dir.h"

namespace kvx {

bool ExpCreateDir(const fs::path& dir, FileOps& ops, PathResolver& resolver) {
  if (ops.IsFolder(dir)) return true;  // the common case: one look, not one per folder
  fs::path prefix;
  bool made = false;  // below a folder just made (or planned) nothing can exist yet
  for (const fs::path& part : dir) {
    if (part.empty()) continue;  // the empty name after a final separator
    prefix /= part;
    if (!made) {
      EntryFacts there = ops.Look(prefix);
      if (there.type == fs::file_type::directory) continue;
      if (there.exists()) return false;
    }
    if (!ops.MakeDir(prefix)) return false;
    resolver.Added(prefix);
    made = true;
  }
  return true;
}

}  // namespace kvx
