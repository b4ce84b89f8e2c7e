/*
 * Reads the journals of a base's runs folder into records and builds the run list, pruning and the
 * complete-undo test on top of them. ReadRuns is the common entry: it orders records by the
 * header's "when" text, then by id. ListRuns walks that order backward for newest first and first
 * gathers the ids named by complete undo runs, so a run's state can be Undone. A song count comes
 * from the end line when it has one, else from reading the whole journal. PruneRuns removes only
 * from the oldest end.
 */
#include "journal/run_list.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <system_error>

#include "journal/journal_reader.h"
#include "journal/run_journal.h"

namespace kvx {
namespace {

constexpr std::string_view kJournalExtension = ".jsonl";

// Counts only regular files directly in `dir`, not deeper. A missing folder, or a link in its
// place, gives 0. A failing iteration stops the sum at what was counted so far.
std::uint64_t BytesBelow(const fs::path& dir) {
  std::uint64_t total = 0;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(dir, ec))) return 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError)) total += it->file_size(sizeError);
  }
  return total;
}

// The songs the run changed: as its end line says, else counted line by line.
std::uint64_t SongsOf(const fs::path& runsFolder, const RunRecord& run) {
  if (run.end) {
    auto songs = run.end->find("songs");
    // The end line's count is used only when it is an unsigned number; any other value falls
    // through to counting line by line.
    if (songs != run.end->end() && songs->is_number_unsigned()) return songs->get<std::uint64_t>();
  }
  try {
    JournalReader journal(runsFolder, run.id);
    SongCounter counter;
    journal.Forward([&](const nlohmann::json& line) {
      try {
        counter.Add(EntryFromJson(line));
      } catch (const JournalForged&) {
        // A line of no known form changed no song this program knows of.
      }
    });
    return counter.count();
  } catch (const std::runtime_error&) {
    return 0;  // gone since it was listed
  }
}

}  // namespace

std::string RunRecord::text(const char* key) const {
  auto it = header.find(key);
  return it != header.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<RunRecord> ReadRuns(const fs::path& baseFolder) {
  const fs::path runs = RunsFolderOf(baseFolder);
  std::vector<std::string> ids;
  std::error_code ec;
  for (auto it = fs::directory_iterator(runs, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The name must be longer than the extension, so a file named just ".jsonl" gives no empty id;
    // "abc.jsonl" gives "abc".
    if (name.size() > kJournalExtension.size() && name.ends_with(kJournalExtension))
      ids.push_back(name.substr(0, name.size() - kJournalExtension.size()));
  }
  std::vector<RunRecord> out;
  for (const std::string& id : ids) {
    try {
      JournalReader journal(runs, id);
      out.push_back({id, journal.header(), journal.LastEnd(), journal.Held()});
    } catch (const std::runtime_error&) {
      // Not a journal this program can read; it is no run.
    }
  }
  // ISO 8601 UTC texts sort by time as plain strings. A missing "when" is empty and sorts first.
  // Equal times fall back to the id, so the order is total.
  std::sort(out.begin(), out.end(), [](const RunRecord& a, const RunRecord& b) {
    const std::string wa = a.text("when"), wb = b.text("when");
    return wa != wb ? wa < wb : a.id < b.id;
  });
  return out;
}

std::vector<RunSummary> ListRuns(const fs::path& baseFolder) {
  const std::vector<RunRecord> runs = ReadRuns(baseFolder);
  const fs::path folder = RunsFolderOf(baseFolder);
  std::set<std::string> undone;
  // Undo runs of every base are counted here, whatever their base identity.
  for (const RunRecord& r : runs)
    if (CompleteUndo(r)) undone.insert(r.undoes());
  std::vector<RunSummary> out;
  for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
    RunSummary s;
    s.id = r->id;
    s.when = r->text("when");
    s.kind = r->kind();
    s.undoes = r->undoes();
    s.songs = SongsOf(folder, *r);
    s.bytesKept = BytesBelow(KeptFolderOf(folder, r->id));
    // Undone outranks Finished, so a finished run that a complete undo names shows as undone.
    s.state = undone.count(r->id) ? RunState::Undone
              : r->ended()        ? RunState::Finished
              : r->going          ? RunState::Going
                                  : RunState::Unfinished;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<std::string> PruneRuns(const fs::path& baseFolder, std::size_t keep, FileOps& ops) {
  const std::vector<RunRecord> runs = ReadRuns(baseFolder);
  const fs::path folder = RunsFolderOf(baseFolder);
  std::vector<std::string> removed;
  // Without this guard, runs.size() - keep would wrap around as an unsigned value.
  if (runs.size() <= keep) return removed;
  // Only the oldest runs.size() - keep runs are candidates. With 10 runs and keep 3, indexes 0 to
  // 6 are tried. A going run among them is skipped but still uses its place, so fewer may be
  // removed.
  for (std::size_t i = 0; i < runs.size() - keep; ++i) {
    const RunRecord& run = runs[i];
    if (run.going) continue;
    const fs::path kept = KeptFolderOf(folder, run.id);
    std::error_code ec;
    bool ok = true;
    if (fs::is_directory(fs::symlink_status(kept, ec))) {
      for (auto it = fs::directory_iterator(kept, ec); !ec && it != fs::directory_iterator();
           it.increment(ec))
        ok = ops.Remove(it->path()) && ok;
      // The kept folder is removed only when all its files were.
      ok = ok && ops.RemoveDir(kept);
    }
    // The journal goes last: while it is there, what it kept is accounted for.
    if (ok && ops.Remove(JournalFileOf(folder, run.id))) removed.push_back(run.id);
  }
  return removed;
}

bool CompleteUndo(const RunRecord& run) {
  if (run.kind() != "undo" || !run.end) return false;
  auto failed = run.end->find("failed");
  // "failed" must be an integer equal to 0; a missing or non-integer count means incomplete.
  return failed != run.end->end() && failed->is_number_integer() && *failed == 0;
}

}  // namespace kvx
