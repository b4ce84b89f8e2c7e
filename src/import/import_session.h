#pragma once
// The state one import run shares between its songs: the song table in one transaction, the
// receiving music folder, the options, the gauge, the count and the report.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/song_table.h"
#include "base/store_song.h"
#include "common/file_ops.h"
#include "common/run_front_end.h"
#include "common/song_path.h"
#include "import/import_copy.h"
#include "import/import_report.h"

namespace kvx {

namespace fs = std::filesystem;

// The receiving song base.
struct ImportBase {
  fs::path SongTablePath;  // the song table file
  fs::path MusicPath;      // the music folder
};

struct ImportOptions {
  bool Move = false;  // move the files instead of copying them
  int Policy = 0;     // 0 keep file and row, 1 keep file and rewrite row, 2 replace both
};

class ImportSession {
 public:
  // Opens the song table, begins the run's transaction and shows the gauge.
  ImportSession(const ImportBase& base, const ImportOptions& options, FileOps& ops,
                RunFrontEnd& front, int gaugeMaximum);
  // Hides the gauge; rows stored so far stay stored, also when an error ends the run.
  ~ImportSession();
  ImportSession(const ImportSession&) = delete;
  ImportSession& operator=(const ImportSession&) = delete;

  void Progress(int position) { front_.ProgressSet(position); }

  // A song that was skipped before its file step.
  void Skip(SongReport entry);
  // Puts `song.Path` in the table's form, then the file step and, when it succeeds, the storing
  // step; counts the song.
  const SongReport& Bring(SongReport entry, TSongData& song, const fs::path& importPath,
                          SourceForm form);

  // Commits, closes the table and hides the gauge; the report so far, status Done.
  ImportReport Close();

 private:
  ImportOptions options_;
  RunFrontEnd& front_;
  PathResolver resolver_;
  ImportTarget target_;
  std::unique_ptr<SongTable> table_;
  std::optional<StoreTransaction> transaction_;
  bool gaugeShown_ = false;
  ImportReport report_;
};

}  // namespace kvx
