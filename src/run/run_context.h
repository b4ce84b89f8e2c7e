#pragma once
// What every run that works on a song base shares, set up once: the song table, the file
// operations the run changes files with (the caller's, journalled, or only planned for a dry
// run), the base taken for the run, its journal, the checks before it, and the gauge. The export
// and both imports are written against it, so that a feature every run has is added here once.

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/song_base_places.h"
#include "base/song_table.h"
#include "fileops/file_ops.h"
#include "fileops/recording_file_ops.h"
#include "journal/base_run_lock.h"
#include "journal/journaled_ops.h"
#include "journal/run_journal.h"
#include "run/preflight.h"
#include "run/run_front_end.h"

namespace kvx {

namespace fs = std::filesystem;

struct RunSettings {
  std::string kind;  // as the journal names the run: "export", "import-esr", ...
  // The steps are planned over the caller's file operations, not carried out; no journal is
  // written and the base is not taken.
  bool dryRun = false;
  // The run keeps a journal once it starts changing the base's files.
  bool journal = true;
};

class RunContext {
 public:
  RunContext(const SongBasePlaces& places, RunSettings settings, FileOps& ops, RunFrontEnd& front);
  // Hides the gauge when it is still shown; a journal not ended stays so, as a killed run's.
  ~RunContext();
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  const SongBasePlaces& places() const { return places_; }
  fs::path baseFolder() const { return places_.songTablePath.parent_path(); }
  bool dryRun() const { return settings_.dryRun; }
  RunFrontEnd& front() { return front_; }
  // What the run changes files with: planned in a dry run; once the journal is started, folders
  // made are journalled first.
  FileOps& ops() { return ops_; }

  // Opens the song table and checks every column a song is stored in; throws the table's error.
  SongTable& OpenTable();
  SongTable* table() { return table_.get(); }
  void CloseTable() { table_.reset(); }

  // The checks before the run: what they found is shown, and the message that stops the run, if
  // any, shown as an error, the table closed first, and returned ("" when the run may go on).
  std::string Check(Preflight& preflight);

  // The run is about to change the base's files: no other run may work on the base meanwhile.
  // Throws the user's message when another run holds it. Nothing in a dry run; once only.
  void TakeBase();
  void ReleaseBase() { lock_.reset(); }
  // Starts the journal, its header given the run's own fields; nothing in a dry run, when no
  // journal is kept, or once it is started.
  void StartJournal(const nlohmann::json& fields);
  // The journal; nullptr when none is written.
  RunJournal* journal() { return journal_.get(); }
  // Ends the journal, when there is one, with the run's own counts; the run's id, "" when none.
  // `quiet`: an error writing it is swallowed (the journal then shows an unfinished run).
  std::string EndJournal(const nlohmann::json& counts, bool quiet = false);

  // The gauge: shown with a maximum, moved, hidden.
  void ProgressStart(int maximum);
  void ProgressSet(int position) { front_.ProgressSet(position); }
  void ProgressEnd();

 private:
  SongBasePlaces places_;
  RunSettings settings_;
  FileOps& callerOps_;
  RunFrontEnd& front_;
  std::optional<RecordingFileOps> plan_;
  std::optional<JournaledOps> journaled_;
  FileOps& ops_;
  std::unique_ptr<SongTable> table_;
  std::unique_ptr<BaseRunLock> lock_;
  std::unique_ptr<RunJournal> journal_;
  bool gaugeShown_ = false;
};

}  // namespace kvx
