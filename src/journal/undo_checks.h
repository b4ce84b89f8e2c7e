#pragma once
// What must hold before a run is undone, and what the undo learns of the run beforehand by
// reading its journal once.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "journal/journal_reader.h"
#include "journal/run_list.h"

namespace kvx {

namespace fs = std::filesystem;

// The run cannot be undone (an undo, undone already, still going, of another base or music
// folder, a journal that is damaged or forged, or later runs changed the same songs or files); the
// text says why and names them.
class UndoRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RunSurvey {
  bool rows = false;                   // the run changed rows
  std::vector<std::uint64_t> touched;  // hashes of the songs and files it changed, sorted
};

// Refuses (UndoRefused) to undo the run runs[at] unless it is an import or export written in this
// program's form of journal, of the base at `baseFolder` (by its identity), that changed files in
// the music folder `music`, and is neither undone nor going.
void RequireUndoable(const fs::path& baseFolder, const fs::path& music,
                     const std::vector<RunRecord>& runs, std::size_t at);

// Reads the run's journal through: every line is checked for its form (a line that fails refuses
// the undo as forged), and what the run changed is gathered.
RunSurvey SurveyRun(JournalReader& journal, const std::string& id);

// Refuses when later runs of the base, not undone, changed what the run changed; names them and
// what they changed.
void RequireNoLaterChanges(const fs::path& baseFolder, const fs::path& music,
                           const std::vector<RunRecord>& runs, std::size_t at,
                           const RunSurvey& survey);

// The music folder the run's header names, placed in the base at `baseFolder`. Throws
// JournalForged when it names none.
fs::path RecordedMusicFolder(const fs::path& baseFolder, const nlohmann::json& header);

}  // namespace kvx
