#pragma once
// The checks before an import writes anything.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "fileops/file_ops.h"
#include "formats/esr_file.h"
#include "import/import_copy.h"
#include "import/import_report.h"
#include "import/import_session.h"
#include "run/preflight.h"
#include "run/run_context.h"
#include "run/run_front_end.h"

namespace kvx {

// For each song of the ESR file that has a path and a title: a path refused as unsafe, a source
// file missing, and the bytes its copy takes: none when the song's file is kept (present, and
// the policy keeps it), is the source itself, or is moved within one file system. One look at each
// source file; the music folder's names come from folder listings.
Preflight CheckEsrImport(const EsrReader& esr, std::int32_t count, const fs::path& folder,
                         SourceForm form, const fs::path& musicFolder, const ImportOptions& options,
                         FileOps& ops);

// For the MP3 import, whose song paths are in the tags: the files missing, and the bytes of all
// the others (none for a move within one file system); one look at each file.
Preflight CheckMp3Import(const fs::path& folder, const std::vector<fs::path>& names,
                         const fs::path& musicFolder, const ImportOptions& options, FileOps& ops);

// Shows what the checks found and, when they stop the run, its message: false then, with the
// report's status Stopped and its message.
bool PassPreflight(Preflight& check, RunContext& run, ImportReport& report);

}  // namespace kvx
