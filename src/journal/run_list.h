#pragma once
// The runs of a base as their journals tell them: read, listed and pruned.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/file_ops.h"

namespace kvx {

namespace fs = std::filesystem;

struct RunRecord {
  std::string id;
  nlohmann::json header;                // the first line
  std::vector<nlohmann::json> changes;  // every later line but the end
  bool ended = false;                   // the run reached its end line
  nlohmann::json end;                   // ... which says how it ended
  std::string kind() const { return header.value("kind", ""); }
  // The run an undo run undoes; empty for the others.
  std::string undoes() const { return header.value("undoes", ""); }
};

// One run's journal in `runsFolder`. A last line cut off by a crash is left out. Throws with the
// user's message when there is no such journal or its header cannot be read.
RunRecord ReadRun(const fs::path& runsFolder, const std::string& id);

// Every run of the base, oldest first; journals that cannot be read are left out.
std::vector<RunRecord> ReadRuns(const fs::path& baseFolder);

enum class RunState { Finished, Unfinished, Undone };

struct RunSummary {
  std::string id;
  std::string when;  // UTC, ISO 8601
  std::string kind;  // "import-esr", "import-mp3", "export", "undo"
  std::string undoes;
  std::size_t songs = 0;        // distinct songs the run changed
  std::uint64_t bytesKept = 0;  // of what it kept to be undone
  RunState state = RunState::Finished;
};

// The runs of the base, newest first.
std::vector<RunSummary> ListRuns(const fs::path& baseFolder);

// Removes every run's journal and what it kept, but the newest `keep`; the ids removed.
std::vector<std::string> PruneRuns(const fs::path& baseFolder, std::size_t keep,
                                   FileOps& ops = RealFileOps());

// True for an undo run that ended with every step done.
bool CompleteUndo(const RunRecord& run);

// True when the run's process is alive (and is not this one): it may still be writing.
bool RunStillGoing(const RunRecord& run);

}  // namespace kvx
