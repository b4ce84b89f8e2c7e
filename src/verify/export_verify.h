#pragma once
// The check of what an export has just written: its ESR file, and the tags it wrote into the
// music folder's files or into the copies in the destination.

#include <string>
#include <vector>

#include "base/song_base_places.h"
#include "export/export_run.h"
#include "verify/song_verify.h"

namespace kvx {

// The files whose tags the export wrote: for each song of `listed` (the export list's paths
// before the run) that left the list, the file it went on with.
std::vector<fs::path> TaggedFiles(const ExportOptions& options, const SongBasePlaces& places,
                                  const std::vector<std::string>& listed,
                                  const ExportSummary& summary);

// Checks the ESR file the export made (when it numbered any song) and the tags it wrote against
// the song table. An export that wrote nothing checks nothing.
VerifySummary VerifyExport(const ExportOptions& options, const SongBasePlaces& places,
                           const std::vector<std::string>& listed, const ExportSummary& summary,
                           const DifferenceSink& each);

}  // namespace kvx
