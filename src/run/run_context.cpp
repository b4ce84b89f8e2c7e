/*
 * Picks the file operations a run changes files with. A dry run gets a planning layer over the
 * caller's, a journalled run gets a journalling layer, and otherwise the caller's own are used.
 * The lock and journal are created on demand, and the destructor closes the table before the other
 * members go.
 */
#include "run/run_context.h"

#include <stdexcept>
#include <utility>

#include "base/store_song.h"

namespace kvx {
namespace {

std::optional<RecordingFileOps> PlanOver(const RunSettings& settings, FileOps& ops) {
  if (!settings.dryRun) return std::nullopt;
  std::optional<RecordingFileOps> plan(std::in_place, ops, RecordingFileOps::Steps::Planned);
  // A long dry run needs only what it planned to exist, not a list of its steps.
  plan->KeepNoSteps();
  return plan;
}

std::optional<JournaledOps> JournalledOver(const RunSettings& settings, FileOps& ops) {
  if (settings.dryRun || !settings.journal) return std::nullopt;
  return std::optional<JournaledOps>(std::in_place, ops);
}

}  // namespace

RunContext::RunContext(const SongBasePlaces& places, RunSettings settings, FileOps& ops,
                       RunFrontEnd& front)
    : places_(places),
      settings_(std::move(settings)),
      callerOps_(ops),
      front_(front),
      plan_(PlanOver(settings_, ops)),
      journaled_(JournalledOver(settings_, ops)),
      ops_(plan_        ? static_cast<FileOps&>(*plan_)
           : journaled_ ? static_cast<FileOps&>(*journaled_)
                        : ops) {}

RunContext::~RunContext() {
  // The table is closed explicitly before the journal and lock members are destroyed.
  table_.reset();
  if (gaugeShown_) front_.ProgressEnd();
}

SongTable& RunContext::OpenTable() {
  table_ = places_.OpenTable();
  RequireSongColumns(*table_);
  return *table_;
}

std::string RunContext::Check(Preflight& preflight) {
  const std::string stop = CheckPreflight(preflight, ops_);
  front_.ShowPreflight(preflight);
  // What the checks found is shown whether or not the run may go on.
  if (stop.empty()) return stop;
  // A run its checks stop holds nothing while its message is shown.
  CloseTable();
  front_.ShowError(stop);
  return stop;
}

void RunContext::TakeBase() {
  if (!lock_ && !settings_.dryRun) lock_ = std::make_unique<BaseRunLock>(baseFolder());
}

void RunContext::StartJournal(const nlohmann::json& fields) {
  // Without a journalling layer, as in a dry run or with no journal kept, there is nothing to
  // attach a journal to.
  if (journal_ || !journaled_) return;
  // Written with the caller's operations: what the journal keeps is no change of the run's.
  journal_ = std::make_unique<RunJournal>(baseFolder(), places_.musicPath, settings_.kind, fields,
                                          callerOps_);
  journaled_->Attach(journal_.get());
}

std::string RunContext::EndJournal(const nlohmann::json& counts, bool quiet) {
  if (!journal_) return {};
  try {
    journal_->End(counts);
  } catch (const std::runtime_error&) {
    // Errors of other types still propagate; after a swallowed error the id is still returned.
    if (!quiet) throw;
  }
  return journal_->id();
}

void RunContext::ProgressStart(int maximum) {
  front_.ProgressStart(maximum);
  gaugeShown_ = true;
}

void RunContext::ProgressEnd() {
  // A second call, or one without a start, does nothing.
  if (!gaugeShown_) return;
  gaugeShown_ = false;
  front_.ProgressEnd();
}

}  // namespace kvx
