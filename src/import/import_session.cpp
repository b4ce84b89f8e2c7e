#include "import/import_session.h"

#include <algorithm>
#include <utility>

#include "common/song_path.h"
#include "journal/journal_values.h"

namespace kvx {
namespace {

bool BroughtIn(const CopyResult& step) {
  return step.step == CopyOutcome::Copied || step.step == CopyOutcome::Replaced;
}

nlohmann::json JournalHeader(const SongBasePlaces& base, const ImportOptions& options,
                             nlohmann::json source) {
  return {{"options", {{"move", options.Move}, {"policy", static_cast<int>(options.Policy)}}},
          {"table", PathJson(fs::absolute(base.songTablePath))},
          {"source", std::move(source)}};
}

}  // namespace

ImportSession::ImportSession(const SongBasePlaces& base, ImportOptions options, FileOps& ops,
                             RunFrontEnd& front, int gaugeMaximum, std::string_view kind,
                             nlohmann::json source)
    : options_(std::move(options)),
      run_(base, {std::string(kind), options_.dryRun, options_.journal}, ops, front),
      target_{base.musicPath, run_.ops(), resolver_},
      journalHeader_(JournalHeader(base, options_, std::move(source))) {
  run_.OpenTable();
  target_.run = &run_;
  run_.ProgressStart(gaugeMaximum);
  run_.ProgressSet(0);
}

ImportSession::~ImportSession() {
  try {
    if (run_.table()) endBatch();
    rollBack();
  } catch (...) {
    // The error that ended the run is the one reported.
  }
}

void ImportSession::Skip(SongReport entry) {
  entry.action = SongAction::Skipped;
  add(std::move(entry));
}

void ImportSession::Bring(SongReport entry, TSongData& song, const fs::path& importPath,
                          SourceForm form) {
  startJournal();
  // The file goes where the row will point; an ESR file or a tag of another tool may spell the
  // path otherwise.
  song.Path = TableSongPath(song.Path);
  entry.path = song.Path.str();
  entry.title = song.Title.str();
  entry.fileStep = ImportERSCopy(target_, importPath, form, options_.Move, options_.Policy, song);
  if (!entry.fileStep) {
    entry.action = SongAction::Skipped;
  } else {
    if (!inTransaction_) {
      if (options_.dryRun)
        run_.table()->BeginDryTransaction();
      else
        run_.table()->BeginTransaction();
      inTransaction_ = true;
    }
    StoreOutcome stored;
    try {
      stored = StoreTableSong(*run_.table(), song, options_.Policy, run_.journal());
    } catch (...) {
      undoNewFile(entry.fileStep);
      throw;
    }
    switch (stored) {
      case StoreOutcome::Added:
        entry.action = SongAction::Added;
        break;
      case StoreOutcome::Rewritten:
        entry.action = SongAction::Rewritten;
        break;
      case StoreOutcome::Left:
        entry.action = SongAction::Left;
        break;
    }
  }
  add(std::move(entry));
}

void ImportSession::add(SongReport entry) {
  if (batch_.empty()) batchStart_ = std::chrono::steady_clock::now();
  // Only songs with a file at stake bound a batch by number; rows alone wait for the second.
  if (BroughtIn(entry.fileStep) || entry.fileStep.sourceToRemove) ++batchFiles_;
  batch_.push_back(std::move(entry));
  if (batchFiles_ >= kBatchSongs || batch_.size() >= kBatchRows ||
      std::chrono::steady_clock::now() - batchStart_ >= std::chrono::seconds(1))
    endBatch();
}

// A file the batch made anew is taken out again when its row is lost; its source is still there.
// A replaced file cannot be given back and stays.
void ImportSession::undoNewFile(const CopyResult& step) {
  if (step.step != CopyOutcome::Copied || step.source.empty()) return;
  if (run_.ops().IsFile(step.source) && run_.ops().Remove(step.destination))
    resolver_.Removed(step.destination);
}

void ImportSession::endBatch() {
  if (batch_.empty() && !inTransaction_) return;
  // The new files first, so that no committed row points to a file a crash could still lose.
  if (std::any_of(batch_.begin(), batch_.end(),
                  [](const SongReport& s) { return BroughtIn(s.fileStep); }))
    run_.ops().FlushFileSystem(target_.musicFolder);
  RunJournal* journal = run_.journal();
  // The journal before the rows: after a crash it shows every row the table may hold.
  if (journal) journal->Flush();
  // A dry run keeps its one transaction open to the end, so that later songs see the rows of
  // earlier ones as the real run would, and then rolls it back.
  if (inTransaction_ && !options_.dryRun) {
    inTransaction_ = false;
    try {
      run_.table()->CommitTransaction();
    } catch (...) {
      // Closing the table drops the rows; the files that would have been theirs go too.
      run_.CloseTable();
      for (const SongReport& s : batch_)
        if (s.action != SongAction::Skipped) undoNewFile(s.fileStep);
      batch_.clear();
      batchFiles_ = 0;
      throw;
    }
  }
  // The sources about to go are on record, durably, before the first of them goes.
  if (journal) {
    bool removing = false;
    for (const SongReport& s : batch_)
      if (s.action != SongAction::Skipped && s.fileStep.sourceToRemove) {
        journal->RemovingSource(s.fileStep.source, s.fileStep.destination, s.path,
                                s.fileStep.print);
        removing = true;
      }
    if (removing) journal->Flush();
  }
  for (SongReport& s : batch_) {
    if (s.action == SongAction::Skipped) continue;
    RemoveMovedSource(target_, s.fileStep);
    ++report_.imported;
  }
  for (SongReport& s : batch_) {
    if (options_.onSong)
      options_.onSong(s);
    else
      report_.songs.push_back(std::move(s));
  }
  batch_.clear();
  batchFiles_ = 0;
}

void ImportSession::rollBack() {
  if (!inTransaction_ || !run_.table()) return;
  inTransaction_ = false;
  run_.table()->RollbackTransaction();
}

void ImportSession::startJournal() {
  run_.TakeBase();
  run_.StartJournal(journalHeader_);
}

ImportReport ImportSession::Close() {
  endBatch();
  rollBack();
  run_.CloseTable();
  report_.run = run_.EndJournal({{"imported", report_.imported}});
  run_.ProgressSet(0);
  run_.ProgressEnd();
  report_.status = RunEnd::Done;
  return std::move(report_);
}

}  // namespace kvx
