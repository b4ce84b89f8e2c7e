#pragma once
// The folder step shared by the export and the import runs.

#include <filesystem>

#include "common/song_path.h"
#include "fileops/file_ops.h"

namespace kvx {

// Makes each missing folder of `dir`, from the top down, through `ops`, telling `resolver` of
// each one made. True when every folder of `dir` exists afterwards; false at the first one that
// cannot be made (or is a file).
bool ExpCreateDir(const fs::path& dir, FileOps& ops, PathResolver& resolver);

}  // namespace kvx
