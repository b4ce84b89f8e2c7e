#pragma once
// The runs of a base as their journals tell them: listed and pruned. A run is known by its
// journal's first and last lines; the lines between are read only to count what is not on them.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "fileops/file_ops.h"

namespace kvx {

namespace fs = std::filesystem;

struct RunRecord {
  std::string id;
  nlohmann::json header;              // the first line
  std::optional<nlohmann::json> end;  // the last line, when it is the end line
  bool going = false;                 // the run still holds its journal
  bool ended() const { return end.has_value(); }
  // The header's text fields; empty when missing or no text.
  std::string text(const char* key) const;
  std::string kind() const { return text("kind"); }
  // The run an undo run undoes; empty for the others.
  std::string undoes() const { return text("undoes"); }
};

// Every run of the base, oldest first. Entries of the runs folder that are no regular files, or
// whose first line is no run's header, are no runs.
std::vector<RunRecord> ReadRuns(const fs::path& baseFolder);

enum class RunState { Finished, Unfinished, Going, Undone };

struct RunSummary {
  std::string id;
  std::string when;  // UTC, ISO 8601
  std::string kind;  // "import-esr", "import-mp3", "export", "undo"
  std::string undoes;
  std::uint64_t songs = 0;      // songs the run changed
  std::uint64_t bytesKept = 0;  // of what it kept to be undone
  RunState state = RunState::Finished;
};

// The runs of the base, newest first.
std::vector<RunSummary> ListRuns(const fs::path& baseFolder);

// Removes every run's journal and what it kept, but the newest `keep` and those still going; the
// ids removed.
std::vector<std::string> PruneRuns(const fs::path& baseFolder, std::size_t keep,
                                   FileOps& ops = RealFileOps());

// True for an undo run that ended with every step done.
bool CompleteUndo(const RunRecord& run);

}  // namespace kvx
