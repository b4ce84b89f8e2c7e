#pragma once
// The checks before an export writes anything.

#include <filesystem>
#include <optional>

#include "base/song_table.h"
#include "common/song_path.h"
#include "export/export_list.h"
#include "export/export_run.h"
#include "fileops/file_ops.h"
#include "run/preflight.h"

namespace kvx {

// For each song of `list` that the table has: a path refused as unsafe, a file missing from the
// music folder, and in the copy modes a copy's name taken (by a file in the destination or, in
// flat mode, by an earlier song), else the bytes its copy takes. One look at each song's file;
// the destination's names come from `resolver`'s listings. The folders written are the
// destination in the copy modes and the ESR file's folder.
Preflight CheckExport(const ExportOptions& options, const fs::path& musicPath,
                      const std::optional<fs::path>& esrFile, const ExportList& list,
                      SongTable& table, FileOps& ops, PathResolver& resolver);

}  // namespace kvx
