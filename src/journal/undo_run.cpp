#include "journal/undo_run.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "base/song_base.h"
#include "base/song_columns.h"
#include "base/song_table.h"
#include "common/confined_folder.h"
#include "common/cp1251.h"
#include "common/leftover_sweep.h"
#include "journal/base_run_lock.h"
#include "journal/file_print.h"
#include "journal/journal_values.h"
#include "journal/run_journal.h"
#include "journal/run_list.h"

namespace kvx {
namespace {

constexpr std::size_t kNamesShown = 10;

std::string Str(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string SongOf(const nlohmann::json& entry) {
  auto it = entry.find("song");
  return it == entry.end() ? std::string() : TextFromJson(*it);
}

fs::path PathOf(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  return it == entry.end() ? fs::path() : PathFromJson(*it);
}

// What a run changed, each with the name a user knows it by (UTF-8).
std::map<std::string, std::string> Touched(const RunRecord& run) {
  std::map<std::string, std::string> out;
  for (const nlohmann::json& c : run.changes) {
    const std::string song = SongOf(c);
    if (!song.empty()) out.emplace("song " + song, Cp1251ToUtf8(song));
    for (const char* key : {"to", "path"}) {
      const fs::path file = PathOf(c, key);
      if (!file.empty() && Str(c, "type") != "folder")
        out.emplace("file " + file.lexically_normal().string(), file.string());
    }
  }
  return out;
}

// Refuses when later runs, not undone, changed what the run changed.
void RequireNoLaterChanges(const std::vector<RunRecord>& runs, std::size_t at) {
  std::set<std::string> undone;
  for (const RunRecord& r : runs)
    if (CompleteUndo(r)) undone.insert(r.undoes());
  const std::map<std::string, std::string> mine = Touched(runs[at]);
  std::string clashes;
  for (std::size_t i = at + 1; i < runs.size(); ++i) {
    const RunRecord& later = runs[i];
    if (later.kind() == "undo" || undone.count(later.id)) continue;
    std::vector<std::string> names;
    std::set<std::string> shown;
    for (const auto& [key, name] : Touched(later))
      if (mine.count(key) && shown.insert(name).second) names.push_back(name);
    if (names.empty()) continue;
    clashes += "\n  " + later.id + ":";
    for (std::size_t n = 0; n < names.size() && n < kNamesShown; ++n) clashes += " " + names[n];
    if (names.size() > kNamesShown)
      clashes += " и ещё " + std::to_string(names.size() - kNamesShown);
  }
  if (!clashes.empty())
    throw UndoRefused("Запуск " + runs[at].id +
                      " нельзя отменить: более поздние запуски изменили те же песни или файлы; "
                      "сначала отмените их." +
                      clashes);
}

std::optional<std::uint64_t> ParseHex(const std::string& text) {
  try {
    std::size_t used = 0;
    std::uint64_t v = std::stoull(text, &used, 16);
    if (used == text.size()) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string ReadAllBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Undoer {
 public:
  Undoer(const fs::path& baseFolder, const RunRecord& run, bool dryRun, FileOps& ops)
      : base_(baseFolder),
        run_(run),
        dryRun_(dryRun),
        ops_(ops),
        kept_(KeptFolderOf(RunsFolderOf(baseFolder), run.id)),
        music_(PathOf(run.header, "music")) {}

  UndoReport Run() {
    UndoReport report;
    report.run = run_.id;
    if (!dryRun_) {
      journal_ = std::make_unique<RunJournal>(
          base_, "undo", nlohmann::json{{"undoes", run_.id}, {"music", PathJson(music_)}}, ops_);
      report.undoId = journal_->id();
    }
    undoRows();
    undoFiles();
    removeFolders();
    if (journal_) {
      const auto failed =
          std::count_if(steps_.begin(), steps_.end(), [](const UndoStep& s) { return !s.ok; });
      journal_->End({{"steps", steps_.size()}, {"failed", failed}});
    }
    report.steps = std::move(steps_);
    return report;
  }

 private:
  // Records the step and, unless dry, journals it and carries it out.
  void act(UndoAction action, const std::string& what, nlohmann::json entry,
           const std::function<bool()>& change) {
    UndoStep step{action, what, {}, true};
    if (!dryRun_) {
      journal_->Write(entry);
      step.ok = change();
      if (!step.ok) step.why = "не удалось";
    }
    steps_.push_back(std::move(step));
  }
  void leave(const std::string& what, std::string why) {
    steps_.push_back({UndoAction::Left, what, std::move(why), true});
  }

  // A file the undo may change or remove: inside the music folder, after links.
  bool mayChange(const fs::path& file) {
    return !music_.empty() && music_.is_absolute() && confined_.Holds(file);
  }

  void undoRows() {
    bool any = false;
    for (const nlohmann::json& c : run_.changes) {
      const std::string type = Str(c, "type");
      any = any || type == "row-add" || type == "row-rewrite";
    }
    if (!any) return;
    std::unique_ptr<SongTable> table = OpenSongTable(SongTablePathOf(base_.string()));
    if (!dryRun_) table->BeginTransaction();
    for (auto c = run_.changes.rbegin(); c != run_.changes.rend(); ++c) {
      const std::string type = Str(*c, "type");
      if (type != "row-add" && type != "row-rewrite") continue;
      const std::string song = SongOf(*c);
      const std::string name = Cp1251ToUtf8(song);
      if (!table->First() || !table->Locate(song)) {
        if (type == "row-rewrite") leave(name, "строки нет в таблице");
        continue;
      }
      nlohmann::json now = nlohmann::json::object();
      for (const SongColumn& column : kSongColumns)
        now[std::string(column.name)] = StoredJson(table->AsStored(column.name));
      if (type == "row-add") {
        act(UndoAction::RowDeleted, name,
            {{"type", "row-delete"}, {"song", TextJson(song)}, {"old", now}}, [&] {
              table->Delete();
              return true;
            });
        continue;
      }
      const nlohmann::json& old = c->at("old");
      if (old == now) continue;
      act(UndoAction::RowRestored, name,
          {{"type", "row-restore"}, {"song", TextJson(song)}, {"old", now}}, [&] {
            table->Edit();
            for (const auto& [column, value] : old.items())
              if (FindSongColumn(column)) table->SetStored(column, StoredFromJson(value));
            table->Post();
            return true;
          });
    }
    if (!dryRun_) {
      journal_->Flush();
      table->CommitTransaction();
    }
  }

  void undoFiles() {
    for (auto c = run_.changes.rbegin(); c != run_.changes.rend(); ++c) {
      const std::string type = Str(*c, "type");
      if (type == "source-removed")
        restoreSource(*c);
      else if (type == "copy" || type == "move")
        removeBrought(*c);
      else if (type == "replace")
        restoreReplaced(*c);
      else if (type == "tag")
        restoreTag(*c);
    }
    // The buffers a killed run left beside the files whose tags it was rewriting go with it.
    for (const nlohmann::json& c : run_.changes) {
      const fs::path file = PathOf(c, "path");
      if (!dryRun_ && Str(c, "type") == "tag" && mayChange(file))
        buffers_.Before(file.parent_path());
    }
  }

  void restoreSource(const nlohmann::json& c) {
    const fs::path from = PathOf(c, "from"), to = PathOf(c, "to");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(from, ec))) return;
    if (PrintOf(to) != FilePrint::FromText(Str(c, "print"))) {
      leave(from.string(),
            "не возвращён: файл " + to.string() + " изменён или удалён после запуска");
      return;
    }
    act(UndoAction::FileRestored, from.string(),
        {{"type", "source-restore"}, {"path", PathJson(from)}, {"from", PathJson(to)}}, [&] {
          return makeFolders(from.parent_path()) &&
                 (ops_.LinkFile(to, from, false) || ops_.CopyFile(to, from, false));
        });
  }

  void removeBrought(const nlohmann::json& c) {
    const fs::path to = PathOf(c, "to");
    const std::optional<FilePrint> now = PrintOf(to);
    if (!now) return;
    if (now != FilePrint::FromText(Str(c, "print")) || !mayChange(to)) {
      leave(to.string(), "изменён после запуска");
      return;
    }
    act(UndoAction::FileRemoved, to.string(), {{"type", "file-remove"}, {"path", PathJson(to)}},
        [&] { return ops_.Remove(to); });
  }

  void restoreReplaced(const nlohmann::json& c) {
    const fs::path to = PathOf(c, "to");
    const fs::path kept = kept_ / Str(c, "kept");
    const std::optional<FilePrint> now = PrintOf(to);
    const std::optional<FilePrint> old = FilePrint::FromText(Str(c, "keptPrint"));
    if (now && now == old) return;
    if ((now && now != FilePrint::FromText(Str(c, "print"))) || !mayChange(to) ||
        Str(c, "kept").find('/') != std::string::npos) {
      leave(to.string(), "изменён после запуска");
      return;
    }
    if (PrintOf(kept) != old) {
      leave(to.string(), "сохранённый файл " + kept.string() + " изменён или удалён");
      return;
    }
    act(UndoAction::FileRestored, to.string(),
        {{"type", "file-restore"}, {"path", PathJson(to)}, {"kept", Str(c, "kept")}},
        [&] { return ops_.LinkFile(kept, to, true) || ops_.CopyFile(kept, to, true); });
  }

  void restoreTag(const nlohmann::json& c) {
    const fs::path file = PathOf(c, "path");
    const fs::path kept = kept_ / Str(c, "kept");
    const std::optional<FilePrint> now = PrintOf(file);
    const std::optional<FilePrint> old = FilePrint::FromText(Str(c, "keptPrint"));
    if (!now || !old) {
      leave(file.string(), "файла нет");
      return;
    }
    if (now == old) return;
    const std::uint64_t replaces = c.value("replaces", 0ull), written = c.value("written", 0ull);
    const std::uint64_t span = c.value("audioSpan", 0ull);
    const bool asWritten =
        old->size >= replaces && now->size == old->size - replaces + written && span <= now->size &&
        HashOfRange(file, 0, written) == ParseHex(Str(c, "tagHash")) &&
        HashOfRange(file, now->size - span, span) == ParseHex(Str(c, "audioTail"));
    if (!asWritten || !mayChange(file) || Str(c, "kept").find('/') != std::string::npos) {
      leave(file.string(), "изменён после запуска");
      return;
    }
    const std::string head = ReadAllBytes(kept);
    if (head.size() != replaces) {
      leave(file.string(), "сохранённый тег " + kept.string() + " изменён или удалён");
      return;
    }
    act(UndoAction::TagRestored, file.string(),
        {{"type", "tag-restore"}, {"path", PathJson(file)}, {"kept", Str(c, "kept")}},
        [&] { return ops_.WriteSpliced(file, head, file, written); });
  }

  void removeFolders() {
    for (auto c = run_.changes.rbegin(); c != run_.changes.rend(); ++c) {
      if (Str(*c, "type") != "folder") continue;
      const fs::path dir = PathOf(*c, "path");
      std::error_code ec;
      if (!fs::is_directory(fs::symlink_status(dir, ec)) || !mayChange(dir)) continue;
      // A copy the killed run left half-made goes with it.
      if (!dryRun_) ops_.RemoveLeftovers(dir);
      // In a dry run the files above are still there; what would be gone by now counts as gone.
      bool empty = true;
      for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
           it.increment(ec))
        if (!goneInDryRun(it->path())) empty = false;
      if (!empty) {
        leave(dir.string(), "папка не пуста");
        continue;
      }
      act(UndoAction::FolderRemoved, dir.string(),
          {{"type", "folder-remove"}, {"path", PathJson(dir)}},
          [&] { return ops_.RemoveDir(dir); });
    }
  }

  bool goneInDryRun(const fs::path& entry) const {
    if (!dryRun_) return false;
    if (IsTemporaryName(entry.filename().string())) return true;
    for (const UndoStep& s : steps_)
      if ((s.action == UndoAction::FileRemoved || s.action == UndoAction::FolderRemoved) &&
          s.what == entry.string())
        return true;
    return false;
  }

  // Makes the missing folders of `dir`, top down.
  bool makeFolders(const fs::path& dir) {
    std::error_code ec;
    if (dir.empty() || fs::is_directory(dir, ec)) return true;
    return makeFolders(dir.parent_path()) && ops_.MakeDir(dir);
  }

  fs::path base_;
  const RunRecord& run_;
  bool dryRun_;
  FileOps& ops_;
  fs::path kept_;
  fs::path music_;
  ConfinedFolder confined_{music_};
  std::unique_ptr<RunJournal> journal_;
  std::vector<UndoStep> steps_;
  LeftoverSweep buffers_{ops_};
};

}  // namespace

UndoReport UndoRun(const fs::path& baseFolder, const std::string& id, bool dryRun, FileOps& ops) {
  // Without a runs folder there is no run to undo, and nothing to hold.
  std::optional<BaseRunLock> lock;
  if (!dryRun && fs::is_directory(RunsFolderOf(baseFolder))) lock.emplace(baseFolder);
  const std::vector<RunRecord> runs = ReadRuns(baseFolder);
  std::size_t at = 0;
  while (at < runs.size() && runs[at].id != id) ++at;
  if (at == runs.size()) {
    // Read it alone for the reason: missing or damaged.
    ReadRun(RunsFolderOf(baseFolder), id);
    throw UndoRefused("Нет запуска " + id);
  }
  const RunRecord& run = runs[at];
  if (run.kind() == "undo") throw UndoRefused("Запуск " + id + " сам является отменой");
  for (const RunRecord& r : runs)
    if (CompleteUndo(r) && r.undoes() == id)
      throw UndoRefused("Запуск " + id + " уже отменён (" + r.id + ")");
  if (RunStillGoing(run)) throw UndoRefused("Запуск " + id + " ещё идёт");
  RequireNoLaterChanges(runs, at);
  return Undoer(baseFolder, run, dryRun, ops).Run();
}

const char* UndoActionText(UndoAction action) {
  switch (action) {
    case UndoAction::RowDeleted:
      return "удалена строка";
    case UndoAction::RowRestored:
      return "восстановлена строка";
    case UndoAction::FileRemoved:
      return "удалён файл";
    case UndoAction::FileRestored:
      return "возвращён файл";
    case UndoAction::TagRestored:
      return "восстановлен тег";
    case UndoAction::FolderRemoved:
      return "удалена папка";
    case UndoAction::Left:
      return "оставлен";
  }
  return "";
}

const char* UndoActionKey(UndoAction action) {
  switch (action) {
    case UndoAction::RowDeleted:
      return "row-deleted";
    case UndoAction::RowRestored:
      return "row-restored";
    case UndoAction::FileRemoved:
      return "file-removed";
    case UndoAction::FileRestored:
      return "file-restored";
    case UndoAction::TagRestored:
      return "tag-restored";
    case UndoAction::FolderRemoved:
      return "folder-removed";
    case UndoAction::Left:
      return "left";
  }
  return "";
}

}  // namespace kvx
