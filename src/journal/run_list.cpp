#include "journal/run_list.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <stdexcept>
#include <system_error>

#include "journal/run_journal.h"

namespace kvx {
namespace {

constexpr std::string_view kJournalExtension = ".jsonl";

std::uint64_t BytesBelow(const fs::path& dir) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError)) total += it->file_size(sizeError);
  }
  return total;
}

}  // namespace

RunRecord ReadRun(const fs::path& runsFolder, const std::string& id) {
  // An id names a file of the folder, nothing beside or below it.
  if (id.empty() || id.find('/') != std::string::npos || id.front() == '.')
    throw std::runtime_error("Нет запуска " + id);
  std::ifstream in(JournalFileOf(runsFolder, id), std::ios::binary);
  if (!in) throw std::runtime_error("Нет запуска " + id + " в папке " + runsFolder.string());
  RunRecord run;
  run.id = id;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    // Only the last line can be cut off by a crash; nothing after it counts.
    if (entry.is_discarded() || !entry.is_object()) break;
    if (first) {
      if (entry.value("type", "") != "run" || entry.value("id", "") != id) break;
      run.header = std::move(entry);
      first = false;
    } else if (entry.value("type", "") == "end") {
      run.ended = true;
      run.end = std::move(entry);
    } else {
      run.changes.push_back(std::move(entry));
    }
  }
  if (first) throw std::runtime_error("Повреждён журнал запуска " + id);
  return run;
}

std::vector<RunRecord> ReadRuns(const fs::path& baseFolder) {
  const fs::path runs = RunsFolderOf(baseFolder);
  std::vector<std::string> ids;
  std::error_code ec;
  for (auto it = fs::directory_iterator(runs, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > kJournalExtension.size() && name.ends_with(kJournalExtension))
      ids.push_back(name.substr(0, name.size() - kJournalExtension.size()));
  }
  std::vector<RunRecord> out;
  for (const std::string& id : ids) {
    try {
      out.push_back(ReadRun(runs, id));
    } catch (const std::runtime_error&) {
      // Not a journal this program can read; it is no run.
    }
  }
  std::sort(out.begin(), out.end(), [](const RunRecord& a, const RunRecord& b) {
    const std::string wa = a.header.value("when", ""), wb = b.header.value("when", "");
    return wa != wb ? wa < wb : a.id < b.id;
  });
  return out;
}

std::vector<RunSummary> ListRuns(const fs::path& baseFolder) {
  const std::vector<RunRecord> runs = ReadRuns(baseFolder);
  std::set<std::string> undone;
  for (const RunRecord& r : runs)
    if (CompleteUndo(r)) undone.insert(r.undoes());
  std::vector<RunSummary> out;
  for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
    RunSummary s;
    s.id = r->id;
    s.when = r->header.value("when", "");
    s.kind = r->kind();
    s.undoes = r->undoes();
    std::set<std::string> songs;
    for (const nlohmann::json& c : r->changes)
      if (c.contains("song") && c["song"] != "") songs.insert(c["song"].dump());
    s.songs = songs.size();
    s.bytesKept = BytesBelow(KeptFolderOf(RunsFolderOf(baseFolder), r->id));
    s.state = undone.count(r->id) ? RunState::Undone
              : r->ended          ? RunState::Finished
                                  : RunState::Unfinished;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<std::string> PruneRuns(const fs::path& baseFolder, std::size_t keep, FileOps& ops) {
  const std::vector<RunRecord> runs = ReadRuns(baseFolder);
  const fs::path folder = RunsFolderOf(baseFolder);
  std::vector<std::string> removed;
  if (runs.size() <= keep) return removed;
  for (std::size_t i = 0; i < runs.size() - keep; ++i) {
    const RunRecord& run = runs[i];
    if (RunStillGoing(run)) continue;
    const fs::path kept = KeptFolderOf(folder, run.id);
    std::error_code ec;
    bool ok = true;
    if (fs::is_directory(fs::symlink_status(kept, ec))) {
      for (auto it = fs::directory_iterator(kept, ec); !ec && it != fs::directory_iterator();
           it.increment(ec))
        ok = ops.Remove(it->path()) && ok;
      ok = ok && ops.RemoveDir(kept);
    }
    // The journal goes last: while it is there, what it kept is accounted for.
    if (ok && ops.Remove(JournalFileOf(folder, run.id))) removed.push_back(run.id);
  }
  return removed;
}

bool CompleteUndo(const RunRecord& run) {
  return run.kind() == "undo" && run.ended && run.end.value("failed", 0) == 0;
}

bool RunStillGoing(const RunRecord& run) {
  if (run.ended) return false;
  const long long pid = run.header.value("pid", 0LL);
  if (pid <= 0 || pid == ::getpid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace kvx
