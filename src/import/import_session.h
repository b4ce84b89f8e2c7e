#pragma once
// The state one import run shares between its songs: the song table, the receiving music
// folder, the options, the gauge, the count and the report. Songs are stored in batches: at each
// batch's end its new files are flushed, its rows committed, and only then are the sources of its
// moved songs deleted, so that a run killed at any moment loses no song and the next run
// completes it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "base/song_base_places.h"
#include "base/song_table.h"
#include "base/store_song.h"
#include "common/song_path.h"
#include "fileops/file_ops.h"
#include "import/import_copy.h"
#include "import/import_report.h"
#include "run/run_context.h"
#include "run/run_front_end.h"

namespace kvx {

namespace fs = std::filesystem;

struct ImportOptions {
  bool Move = false;  // move the files instead of copying them
  ReplacePolicy Policy = ReplacePolicy::KeepFileAndRow;
  // When given, each song's report is handed over, in order, once its row is committed (a
  // skipped song's with its batch), and the run's report keeps no songs.
  std::function<void(const SongReport&)> onSong = nullptr;
  // The same run and report with nothing written: the file steps are planned, not carried out,
  // and the rows are stored in one dry transaction, rolled back at the end: the table is only read.
  bool dryRun = false;
  // Writes the run's journal in the base folder; a dry run writes none.
  bool journal = true;
};

class ImportSession {
 public:
  // Opens the song table and checks every column a song is stored in, before any file is
  // touched; readies the run's journal (kind and `source` go into its header; `source` names
  // in "folders" every folder a moved file may be taken from), which the first song brought in
  // starts; then shows the gauge.
  ImportSession(const SongBasePlaces& base, ImportOptions options, FileOps& ops, RunFrontEnd& front,
                int gaugeMaximum, std::string_view kind, nlohmann::json source);
  // Ends the open batch as Close does (an error doing so is swallowed) and hides the gauge:
  // rows stored before an error stay stored.
  ~ImportSession();
  ImportSession(const ImportSession&) = delete;
  ImportSession& operator=(const ImportSession&) = delete;

  void Progress(int position) { run_.ProgressSet(position); }
  // The run's context: its file operations, checks and gauge.
  RunContext& run() { return run_; }

  // A song that was skipped before its file step.
  void Skip(SongReport entry);
  // Puts `song.Path` in the table's form, then the file step and, when it succeeds, the storing
  // step.
  void Bring(SongReport entry, TSongData& song, const fs::path& importPath, SourceForm form);

  // Ends the last batch, closes the table and hides the gauge; the report, status Done. A batch
  // that cannot be committed throws the table's error after removing the files it brought in.
  ImportReport Close();

 private:
  // A batch brings in this many files at most, or what a second brings.
  static constexpr std::size_t kBatchSongs = 256;
  // ... and holds this many songs at most, so that its report stays small.
  static constexpr std::size_t kBatchRows = 4096;

  void add(SongReport entry);
  void endBatch();
  void undoNewFile(const CopyResult& step);
  void rollBack();
  // The journal is started by the first song brought in: a run its checks stop, or that skips
  // every song, changes nothing and keeps none. Before it, unless dry, the run takes the base for
  // itself (throws when another run holds it).
  void startJournal();

  ImportOptions options_;
  RunContext run_;
  PathResolver resolver_;
  ImportTarget target_;
  nlohmann::json journalHeader_;
  bool inTransaction_ = false;
  std::vector<SongReport> batch_;
  std::size_t batchFiles_ = 0;  // of batch_, those whose file was brought in or is to be moved
  std::chrono::steady_clock::time_point batchStart_;
  ImportReport report_;
};

}  // namespace kvx
