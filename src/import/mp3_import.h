#pragma once
// The import from MP3 tags: each given file is brought into the receiving base at the path its
// tag records, with the song data its tag holds.

#include <filesystem>
#include <vector>

#include "fileops/file_ops.h"
#include "import/import_report.h"
#include "import/import_session.h"
#include "run/run_front_end.h"

namespace kvx {

namespace fs = std::filesystem;

// Imports the files `names` of the import folder `folder` (the rows picked in the file list).
// No names, or an empty first name, does nothing (status NotRun). A file without a usable tag is
// skipped; the tag's path is upper-cased before the song is looked up. The rows are committed
// in batches; the front end's file list is refreshed after the files were handled and before
// the closing message, which names the songs imported out of the files given. The checks before
// the first file stop the run as the ESR import's do. Errors of the song table end the run with
// their message; songs stored before stay stored. A dry run plans its file steps and rolls its
// rows back.
ImportReport ImportFromMp3(const SongBasePlaces& base, const fs::path& folder,
                           const std::vector<fs::path>& names, const ImportOptions& options,
                           RunFrontEnd& front, FileOps& ops = RealFileOps());

}  // namespace kvx
