#include "journal/undo_run.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "base/song_base.h"
#include "base/song_columns.h"
#include "base/song_table.h"
#include "common/cp1251.h"
#include "common/utf8_path.h"
#include "fileops/confined_folder.h"
#include "fileops/leftover_sweep.h"
#include "journal/base_run_lock.h"
#include "journal/file_print.h"
#include "journal/journal_entries.h"
#include "journal/journal_reader.h"
#include "journal/journal_values.h"
#include "journal/run_journal.h"
#include "journal/run_list.h"
#include "journal/undo_checks.h"
#include "platform/input_file.h"

namespace kvx {
namespace {

constexpr const char* kChanged = "изменён после запуска";
constexpr const char* kRowChanged = "строка изменена после запуска";
constexpr const char* kSongRowChanged = "строка песни изменена после запуска";
constexpr const char* kOutside = "ведёт за пределы папки музыки";
// An ID3v2 tag is at most this long, its header included.
constexpr std::uint64_t kLongestTag = (1u << 28) + 20;

std::uint64_t Hash(const std::string& text) { return std::hash<std::string>()(text); }

std::optional<std::uint64_t> ParseHex(const std::string& text) {
  try {
    std::size_t used = 0;
    std::uint64_t v = std::stoull(text, &used, 16);
    if (used == text.size()) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The bytes of a kept file that must hold exactly `size`; nullopt when it is no regular file of
// that size.
std::optional<std::string> ReadKept(const fs::path& file, std::uint64_t size) {
  const platform::InputFile input(file, false);
  if (!input || input.size() != size) return std::nullopt;
  std::optional<std::string> bytes = input.ReadAll();
  if (bytes && bytes->size() != size) bytes.reset();
  return bytes;
}

// A file or folder of the music folder that a line names.
struct MusicEntry {
  fs::path rel;   // as the journal names it
  fs::path file;  // in the music folder undone
  bool empty() const { return rel.empty(); }
};

class Undoer {
 public:
  Undoer(const fs::path& baseFolder, const fs::path& music, const RunRecord& run,
         JournalReader& journal, const UndoOptions& options, FileOps& ops)
      : base_(baseFolder),
        music_(music),
        run_(run),
        journal_(journal),
        options_(options),
        dryRun_(options.dryRun),
        ops_(ops),
        kept_(KeptFolderOf(RunsFolderOf(baseFolder), run.id)),
        confined_(music) {
    std::error_code ec;
    keptThere_ = fs::is_directory(fs::symlink_status(kept_, ec));
    auto source = run.header.find("source");
    if (source != run.header.end() && source->is_object() && source->contains("folders") &&
        source->at("folders").is_array())
      for (const nlohmann::json& folder : source->at("folders")) {
        try {
          const fs::path path = PathFromJson(folder);
          if (path.is_absolute()) sources_.emplace_back(path);
        } catch (const std::runtime_error&) {
          // Not a folder the run took files from.
        }
      }
  }

  UndoReport Run(bool rows) {
    report_.run = run_.id;
    if (!dryRun_) {
      record_ = std::make_unique<RunJournal>(base_, music_, "undo",
                                             nlohmann::json{{"undoes", run_.id}}, ops_);
      report_.undoId = record_->id();
    }
    if (rows) undoRows();
    journal_.Backward([this](const nlohmann::json& c) { undoFile(c); });
    // The buffers a killed run left beside the files whose tags it was rewriting go with it.
    if (!dryRun_)
      journal_.Backward([this](const nlohmann::json& c) {
        if (EntryText(c, "type") != "tag") return;
        const MusicEntry file = musicEntry(c, "path");
        if (!file.empty() && mayChange(file.file)) buffers_.Before(file.file.parent_path());
      });
    journal_.Backward([this](const nlohmann::json& c) { removeFolder(c); });
    if (record_) record_->End({{"steps", steps_}, {"failed", failed_}});
    return std::move(report_);
  }

 private:
  void emit(UndoStep step) {
    ++steps_;
    if (!step.ok) ++failed_;
    if (options_.onStep)
      options_.onStep(step);
    else
      report_.steps.push_back(std::move(step));
  }
  // Records the step and, unless dry, journals it and carries it out.
  void act(UndoAction action, const std::string& what, const nlohmann::json& entry,
           const std::function<bool()>& change) {
    UndoStep step{action, what, {}, true};
    if (!dryRun_) {
      record_->Write(entry);
      step.ok = change();
      if (!step.ok) step.why = "не удалось";
    }
    emit(std::move(step));
  }
  void leave(const std::string& what, std::string why) {
    emit({UndoAction::Left, what, std::move(why), true});
  }

  MusicEntry musicEntry(const nlohmann::json& c, const char* key) const {
    std::optional<fs::path> rel = EntryMusicPath(c, key);
    return rel ? MusicEntry{*rel, music_ / *rel} : MusicEntry{};
  }

  // A file the undo may change or remove: inside the music folder, after links.
  bool mayChange(const fs::path& file) { return confined_.Holds(file); }

  // A moved file may go back only into a folder the run took files from, one still there.
  bool mayPutBack(const fs::path& source) {
    for (ConfinedFolder& folder : sources_)
      if (ops_.IsFolder(folder.folder()) && folder.Holds(source)) return true;
    return false;
  }

  // The song of the line has its row left as the user changed it: its files stay too.
  bool songLeft(const nlohmann::json& c) const {
    const std::string song = EntrySong(c);
    return !song.empty() && rowsLeft_.count(Hash(song));
  }

  // The moved file at `to` (print `print`) has its source back: the source is a file of its own
  // with the same bytes, or the same file under a second name.
  bool sourceBack(const nlohmann::json& c, const fs::path& to, const FilePrint& print) {
    const std::optional<fs::path> from = EntrySource(c, "from");
    if (!from) return false;
    if (dryRun_ && putBack_.count(Hash(Utf8FromPath(*from)))) return true;
    if (ops_.Look(*from, false).type != fs::file_type::regular) return false;
    return ops_.SameEntry(*from, to) || PrintOf(*from) == print;
  }

  std::optional<fs::path> keptFile(const nlohmann::json& c) {
    const std::optional<std::string> name = EntryKept(c);
    if (!name || !keptThere_) return std::nullopt;
    const fs::path file = kept_ / *name;
    if (ops_.Look(file, false).type != fs::file_type::regular) return std::nullopt;
    return file;
  }

  void undoRows() {
    std::unique_ptr<SongTable> table = OpenSongTable(SongTablePathOf(base_.string()));
    if (!dryRun_) table->BeginTransaction();
    // The values a row was left with: on the line after its change, met first going backward.
    std::optional<std::pair<std::string, std::string>> stored;
    journal_.Backward([&](const nlohmann::json& c) {
      const auto next = std::exchange(stored, std::nullopt);
      const std::string type = EntryText(c, "type");
      if (type == "row-stored") stored.emplace(EntrySong(c), EntryText(c, "row"));
      if (type != "row-add" && type != "row-rewrite") return;
      const std::string song = EntrySong(c);
      const std::string name = Cp1251ToUtf8(song);
      const std::optional<std::string> left =
          next && next->first == song ? std::optional(next->second) : std::nullopt;
      if (!table->First() || !table->Locate(song)) {
        if (type == "row-rewrite" && left) leave(name, "строки нет в таблице");
        return;
      }
      const nlohmann::json now = StoredRowJson(*table);
      if (type == "row-rewrite" && c.at("old") == now) return;  // restored already
      if (RowPrint(now) != left) {
        leave(name, kRowChanged);
        rowsLeft_.insert(Hash(song));
        return;
      }
      if (type == "row-add") {
        act(UndoAction::RowDeleted, name,
            {{"type", "row-delete"}, {"song", TextJson(song)}, {"old", now}}, [&] {
              table->Delete();
              return true;
            });
        return;
      }
      act(UndoAction::RowRestored, name,
          {{"type", "row-restore"}, {"song", TextJson(song)}, {"old", now}}, [&] {
            table->Edit();
            for (const auto& [column, value] : c.at("old").items())
              if (FindSongColumn(column)) table->SetStored(column, StoredFromJson(value));
            table->Post();
            return true;
          });
    });
    if (!dryRun_) {
      record_->Flush();
      table->CommitTransaction();
    }
  }

  void undoFile(const nlohmann::json& c) {
    const std::string type = EntryText(c, "type");
    if (type == "source-removed")
      restoreSource(c);
    else if (type == "copy" || type == "move")
      removeBrought(c, type == "move");
    else if (type == "replace")
      restoreReplaced(c);
    else if (type == "tag")
      restoreTag(c);
  }

  // Met before the move it completed; whether the moved file may then go is for removeBrought.
  void restoreSource(const nlohmann::json& c) {
    const std::optional<fs::path> from = EntrySource(c, "from");
    const MusicEntry to = musicEntry(c, "to");
    if (!from || to.empty() || songLeft(c) || ops_.AnythingAt(*from)) return;
    const std::string what = from->string();
    if (PrintOf(to.file) != FilePrint::FromText(EntryText(c, "print")) || !mayChange(to.file)) {
      leave(what, "не возвращён: файл " + to.file.string() + " изменён или удалён после запуска");
      return;
    }
    if (!mayPutBack(*from)) {
      leave(what, "не возвращён: запуск не брал файлы из этой папки");
      return;
    }
    if (!ops_.IsFolder(from->parent_path())) {
      leave(what, "не возвращён: нет папки " + from->parent_path().string());
      return;
    }
    act(UndoAction::FileRestored, what,
        {{"type", "source-restore"}, {"path", PathJson(*from)}, {"from", PathJson(to.rel)}}, [&] {
          return ops_.LinkFile(to.file, *from, false) || ops_.CopyFile(to.file, *from, false);
        });
    if (dryRun_) putBack_.insert(Hash(Utf8FromPath(*from)));
  }

  void removeBrought(const nlohmann::json& c, bool move) {
    const MusicEntry to = musicEntry(c, "to");
    if (to.empty()) return;
    const std::optional<FilePrint> now = PrintOf(to.file);
    if (!now) return;
    const std::string what = to.file.string();
    if (songLeft(c)) return leave(what, kSongRowChanged);
    if (!mayChange(to.file)) return leave(what, kOutside);
    if (now != FilePrint::FromText(EntryText(c, "print"))) return leave(what, kChanged);
    // The only copy of the song's audio stays.
    if (move && !sourceBack(c, to.file, *now)) return leave(what, "исходный файл не возвращён");
    act(UndoAction::FileRemoved, what, {{"type", "file-remove"}, {"path", PathJson(to.rel)}},
        [&] { return ops_.Remove(to.file); });
    if (dryRun_) removed_.insert(Hash(Utf8FromPath(to.file)));
  }

  void restoreReplaced(const nlohmann::json& c) {
    const MusicEntry to = musicEntry(c, "to");
    if (to.empty()) return;
    const std::optional<FilePrint> now = PrintOf(to.file);
    const std::optional<FilePrint> old = FilePrint::FromText(EntryText(c, "keptPrint"));
    if (now && now == old) return;
    const std::string what = to.file.string();
    if (songLeft(c)) return leave(what, kSongRowChanged);
    if (!mayChange(to.file)) return leave(what, kOutside);
    if (now && now != FilePrint::FromText(EntryText(c, "print"))) return leave(what, kChanged);
    if (now && EntryFlag(c, "move") && !sourceBack(c, to.file, *now))
      return leave(what, "исходный файл не возвращён");
    const std::optional<fs::path> kept = keptFile(c);
    if (!kept || PrintOf(*kept) != old)
      return leave(what, "сохранённый файл " + (kept_ / EntryKept(c).value_or("")).string() +
                             " изменён или удалён");
    act(UndoAction::FileRestored, what,
        {{"type", "file-restore"}, {"path", PathJson(to.rel)}, {"kept", *EntryKept(c)}},
        [&] { return ops_.LinkFile(*kept, to.file, true) || ops_.CopyFile(*kept, to.file, true); });
  }

  void restoreTag(const nlohmann::json& c) {
    const MusicEntry file = musicEntry(c, "path");
    if (file.empty()) return;
    const std::string what = file.file.string();
    const std::optional<FilePrint> now = PrintOf(file.file);
    const std::optional<FilePrint> old = FilePrint::FromText(EntryText(c, "keptPrint"));
    if (!now || !old) return leave(what, "файла нет");
    if (now == old) return;
    if (songLeft(c)) return leave(what, kSongRowChanged);
    if (!mayChange(file.file)) return leave(what, kOutside);
    const std::uint64_t replaces = EntryNumber(c, "replaces"), written = EntryNumber(c, "written");
    const std::uint64_t span = EntryNumber(c, "audioSpan");
    const bool asWritten =
        replaces <= kLongestTag && old->size >= replaces &&
        now->size == old->size - replaces + written && span <= now->size &&
        HashOfRange(file.file, 0, written) == ParseHex(EntryText(c, "tagHash")) &&
        HashOfRange(file.file, now->size - span, span) == ParseHex(EntryText(c, "audioTail"));
    if (!asWritten) return leave(what, kChanged);
    const std::optional<fs::path> kept = keptFile(c);
    const std::optional<std::string> head = kept ? ReadKept(*kept, replaces) : std::nullopt;
    if (!head)
      return leave(what, "сохранённый тег " + (kept_ / EntryKept(c).value_or("")).string() +
                             " изменён или удалён");
    act(UndoAction::TagRestored, what,
        {{"type", "tag-restore"}, {"path", PathJson(file.rel)}, {"kept", *EntryKept(c)}},
        [&] { return ops_.WriteSpliced(file.file, *head, file.file, written); });
  }

  void removeFolder(const nlohmann::json& c) {
    if (EntryText(c, "type") != "folder") return;
    const MusicEntry dir = musicEntry(c, "path");
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(fs::symlink_status(dir.file, ec)) || !mayChange(dir.file))
      return;
    // A copy the killed run left half-made goes with it.
    if (!dryRun_) ops_.RemoveLeftovers(dir.file);
    // In a dry run the files above are still there; what would be gone by now counts as gone.
    bool empty = true;
    for (auto it = fs::directory_iterator(dir.file, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
      if (!goneInDryRun(it->path())) empty = false;
    if (!empty) return leave(dir.file.string(), "папка не пуста");
    act(UndoAction::FolderRemoved, dir.file.string(),
        {{"type", "folder-remove"}, {"path", PathJson(dir.rel)}},
        [&] { return ops_.RemoveDir(dir.file); });
    if (dryRun_) removed_.insert(Hash(Utf8FromPath(dir.file)));
  }

  bool goneInDryRun(const fs::path& entry) const {
    return dryRun_ && (IsTemporaryName(entry.filename().string()) ||
                       removed_.count(Hash(Utf8FromPath(entry))));
  }

  fs::path base_;
  fs::path music_;
  const RunRecord& run_;
  JournalReader& journal_;
  const UndoOptions& options_;
  bool dryRun_;
  FileOps& ops_;
  fs::path kept_;
  bool keptThere_ = false;  // the kept folder is a folder of its own, not a link
  ConfinedFolder confined_;
  std::vector<ConfinedFolder> sources_;  // the folders the run took files from
  std::unique_ptr<RunJournal> record_;   // the undo's own journal; none for a dry run
  UndoReport report_;
  std::uint64_t steps_ = 0, failed_ = 0;
  std::unordered_set<std::uint64_t> rowsLeft_;  // songs whose rows were changed since the run
  std::unordered_set<std::uint64_t> putBack_;   // sources a dry run puts back
  std::unordered_set<std::uint64_t> removed_;   // files and folders a dry run removes
  LeftoverSweep buffers_{ops_};
};

}  // namespace

UndoReport UndoRun(const fs::path& baseFolder, const std::string& id, const UndoOptions& options,
                   FileOps& ops) {
  // Without a runs folder there is no run to undo, and nothing to hold.
  std::optional<BaseRunLock> lock;
  if (!options.dryRun && fs::is_directory(RunsFolderOf(baseFolder))) lock.emplace(baseFolder);
  const std::vector<RunRecord> runs = ReadRuns(baseFolder);
  std::size_t at = 0;
  while (at < runs.size() && runs[at].id != id) ++at;
  if (at == runs.size()) {
    // Read it alone for the reason: missing or damaged.
    JournalReader why(RunsFolderOf(baseFolder), id);
    throw UndoRefused("Нет запуска " + id);
  }
  const fs::path music =
      NormalPath(options.music.empty() ? baseFolder / kMusicFolderName : options.music);
  RequireUndoable(baseFolder, music, runs, at);
  JournalReader journal(RunsFolderOf(baseFolder), id);
  const RunSurvey survey = SurveyRun(journal, id);
  RequireNoLaterChanges(baseFolder, music, runs, at, survey);
  return Undoer(baseFolder, music, runs[at], journal, options, ops).Run(survey.rows);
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
