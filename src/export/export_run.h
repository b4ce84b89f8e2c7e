#pragma once
// The export run: for each song of the export list, its row read from the song table, its MP3
// file copied to the destination, its keys written into an ESR file and its data into the tag of
// the file it goes on with. Songs whose tag was written leave the list.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/song_base_places.h"
#include "base/song_data.h"
#include "base/song_table.h"
#include "export/export_list.h"
#include "export/song_item.h"
#include "fileops/file_ops.h"
#include "formats/esr_file.h"
#include "run/preflight.h"
#include "run/run_end.h"
#include "run/run_front_end.h"

namespace kvx {

// The Export page's options, read once when the run starts.
struct ExportOptions {
  CopyMode copyMode = CopyMode::None;  // RGDest
  fs::path dest;                       // DEExpDest: where copies go; where the ESR dialog opens
  bool createEsr = true;               // CBCrESR
  bool tagComment = false;             // CBExpComm
  bool tagMix = false;                 // CBExpTMix
  // The same run and report with nothing written: the steps are planned, not carried out.
  bool dryRun = false;
  // Writes a journal of the tags rewritten in the music folder (copy mode None); a dry run
  // writes none.
  bool journal = true;
};

// Where the song base lies.

// Why a song stayed in the export list.
enum class StayReason {
  NotInTable,   // no row has its path
  NoSource,     // copy modes: the song's file is missing from the music folder
  NameTaken,    // copy modes: a file of the copy's name is already in the destination
  NotCopied,    // copy modes: the path is refused, or the copy's folder could not be made
  FileMissing,  // the file to go on with is missing ("не найден", answered OK)
  NotTagged,    // no tag option, or the tag could not be written
  Changed,      // the file was replaced or changed by another program while its tag was written
  NotReached,   // the run was cancelled before it came to the song
};
// A short Russian description of a reason, for reports and the export grid's tool tips.
const char* StayReasonText(StayReason reason);
// A stable key of a reason, for scripts ("not-in-table", ...).
const char* StayReasonKey(StayReason reason);

struct StayedSong {
  TSongItem item;
  StayReason reason;
  std::string cause;  // the system's cause when a copy failed; else empty
};

struct ExportSummary {
  RunEnd end = RunEnd::Done;  // Done or Cancelled when the list was walked
  std::int32_t handled = 0;   // songs numbered (the ESR file's Count)
  std::int32_t copied = 0;    // copies made in the destination
  std::int32_t written = 0;   // songs whose keys went into the ESR file
  std::int32_t tagged = 0;    // songs whose tag was written (they left the list)
  std::optional<fs::path> esrFile;
  std::vector<StayedSong> stayed;  // the export list after the run, in its order
  Preflight preflight;             // what the checks before the run found
};

using ExportClock = std::function<std::chrono::steady_clock::time_point()>;

// Runs the export over `list`, asking `ui` its questions and
// making every change to the file system through `ops`. The table is opened and its columns
// checked, and the destination's rights and free space, before anything is changed. A dry run
// plans its steps over `ops` and leaves `list` as it was. Copies are written only inside the
// destination and tags rewritten in the music folder only inside it, after following links; a song
// whose file a link leads out is not copied. Errors that end a run (an ESR key that cannot be
// written, a table error) are thrown after the table is closed, the gauge hidden and the list shown
// as the run left it.
ExportSummary RunExport(const ExportOptions& options, const SongBasePlaces& places,
                        ExportList& list, RunFrontEnd& ui, FileOps& ops = RealFileOps(),
                        const ExportClock& clock = std::chrono::steady_clock::now);

}  // namespace kvx
