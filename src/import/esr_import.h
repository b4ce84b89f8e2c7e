#pragma once
// The import from an ESR file: every song of the file is brought into the receiving base.

#include <filesystem>

#include "common/file_ops.h"
#include "common/run_front_end.h"
#include "import/import_report.h"
#include "import/import_session.h"

namespace kvx {

namespace fs = std::filesystem;

// Imports the ESR file `name` of the import folder `folder` (the folder picked in the tree).
// An empty name or a missing file does nothing (status NotRun); a file whose "Count" is below 1
// shows "Файл поврежден или пуст" and leaves the table unopened (Refused). Otherwise every song
// number up to "Count" that has keys is read, its file brought in and the song stored, all in
// one transaction, and the closing message names the songs imported out of "Count".
// Errors of the song table end the run with their message; songs stored before stay stored.
ImportReport ImportFromEsr(const SongBasePlaces& base, const fs::path& folder, const fs::path& name,
                           const ImportOptions& options, RunFrontEnd& front,
                           FileOps& ops = RealFileOps());

}  // namespace kvx
