#pragma once
// The import from an ESR file: every song of the file is brought into the receiving base.

#include <filesystem>

#include "fileops/file_ops.h"
#include "import/import_report.h"
#include "import/import_session.h"
#include "run/run_front_end.h"

namespace kvx {

namespace fs = std::filesystem;

// Imports the ESR file `name` of the import folder `folder` (the folder picked in the tree).
// An empty name or a missing file does nothing (status NotRun); a file whose "Count" is below 1
// shows "Файл поврежден или пуст" and leaves the table unopened (Refused). Otherwise every song
// number up to "Count" that has keys is read, its file brought in and the song stored; the rows
// are committed in batches, each after its new files are on disk, and the closing message names
// the songs imported out of "Count".
// Before the first song, with the table open, the checks run: a music folder that cannot be
// written or has too little room for the files to copy stops the run with one message (status
// Stopped). Errors of the song table end the run with their message; songs stored before stay
// stored. A dry run plans its file steps and rolls its rows back.
ImportReport ImportFromEsr(const SongBasePlaces& base, const fs::path& folder, const fs::path& name,
                           const ImportOptions& options, RunFrontEnd& front,
                           FileOps& ops = RealFileOps());

}  // namespace kvx
