#include "run/undo_run.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <variant>

#include "base/song_base.h"
#include "base/song_columns.h"
#include "base/song_table.h"
#include "common/cp1251.h"
#include "common/enum_names.h"
#include "common/utf8_path.h"
#include "fileops/confined_folder.h"
#include "fileops/leftover_sweep.h"
#include "fileops/whole_file.h"
#include "journal/file_print.h"
#include "journal/journal_entries.h"
#include "journal/journal_reader.h"
#include "journal/journal_values.h"
#include "journal/run_journal.h"
#include "journal/run_list.h"
#include "journal/undo_checks.h"
#include "run/quiet_front_end.h"
#include "run/run_context.h"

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
  FileBytes read = ReadWholeFile(file, {.followLinks = false, .largest = size});
  if (!read || read.bytes.size() != size) return std::nullopt;
  return std::move(read.bytes);
}

// The change lines of the journal, last first, as entries. The journal was read through and found
// sound before, so a line of another form is one changed since: the undo stops on it.
void EachBackward(JournalReader& journal, const std::function<void(const JournalEntry&)>& each) {
  journal.Backward([&](const nlohmann::json& line) { each(EntryFromJson(line)); });
}

// A file or folder of the music folder that a line names.
struct MusicEntry {
  fs::path rel;   // as the journal names it
  fs::path file;  // in the music folder undone
};

class Undoer {
 public:
  Undoer(RunContext& context, const RunRecord& run, JournalReader& journal,
         const UndoOptions& options)
      : context_(context),
        music_(context.places().musicPath),
        run_(run),
        journal_(journal),
        options_(options),
        dryRun_(options.dryRun),
        ops_(context.ops()),
        kept_(KeptFolderOf(RunsFolderOf(context.baseFolder()), run.id)),
        confined_(music_) {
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
      context_.StartJournal({{"undoes", run_.id}});
      report_.undoId = context_.journal()->id();
    }
    if (rows) {
      findStayingMoves();
      undoRows();
    }
    EachBackward(journal_, [this](const JournalEntry& c) { undoFile(c); });
    // The buffers a killed run left beside the files whose tags it was rewriting go with it.
    if (!dryRun_)
      EachBackward(journal_, [this](const JournalEntry& c) {
        const auto* tag = std::get_if<TagEntry>(&c);
        if (!tag) return;
        const MusicEntry file = musicEntry(tag->path);
        if (mayChange(file.file)) buffers_.Before(file.file.parent_path());
      });
    EachBackward(journal_, [this](const JournalEntry& c) {
      if (const auto* folder = std::get_if<FolderEntry>(&c)) removeFolder(*folder);
    });
    context_.EndJournal({{"steps", steps_}, {"failed", failed_}});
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
  void act(UndoAction action, const std::string& what, const JournalEntry& entry,
           const std::function<FileResult()>& change) {
    UndoStep step{action, what, {}, true};
    if (!dryRun_) {
      context_.journal()->Write(entry);
      const FileResult result = change();
      step.ok = static_cast<bool>(result);
      if (!step.ok) step.why = WithCause("не удалось", result);
    }
    emit(std::move(step));
  }
  // A kept or moved file put back by a link where the file system allows one, else by a copy.
  FileResult linkOrCopy(const fs::path& from, const fs::path& to, bool replace) {
    if (FileResult linked = ops_.LinkFile(from, to, replace)) return linked;
    return ops_.CopyFile(from, to, replace);
  }
  void leave(const std::string& what, std::string why) {
    emit({UndoAction::Left, what, std::move(why), true});
  }

  MusicEntry musicEntry(const fs::path& rel) const { return {rel, music_ / rel}; }

  // A file the undo may change or remove: inside the music folder, after links.
  bool mayChange(const fs::path& file) { return confined_.Holds(file); }

  // A moved file may go back only into a folder the run took files from, one still there.
  bool mayPutBack(const fs::path& source) {
    for (ConfinedFolder& folder : sources_)
      if (ops_.IsFolder(folder.folder()) && folder.Holds(source)) return true;
    return false;
  }

  // The song of the line has its row left as the user changed it: its files stay too.
  bool songLeft(const std::string& song) const {
    return !song.empty() && rowsLeft_.count(Hash(song));
  }

  // The moved file at `to` (print `print`) has its source back: the source is a file of its own
  // with the same bytes, or the same file under a second name.
  // `willPutBack` holds the sources a dry run, or the look ahead of findStayingMoves, puts back.
  bool sourceBack(const fs::path& from, const fs::path& to, const FilePrint& print,
                  const std::unordered_set<std::uint64_t>& willPutBack) {
    if (willPutBack.count(Hash(Utf8FromPath(from)))) return true;
    if (ops_.Look(from, false).type != fs::file_type::regular) return false;
    return ops_.SameEntry(from, to) || PrintOf(from, print.kind) == print;
  }

  std::optional<fs::path> keptFile(const std::string& name) {
    if (!keptThere_) return std::nullopt;
    const fs::path file = kept_ / name;
    if (ops_.Look(file, false).type != fs::file_type::regular) return std::nullopt;
    return file;
  }

  void undoRows() {
    SongTable& table = context_.OpenTable();
    if (!dryRun_) table.BeginTransaction();
    // The values a row was left with: on the line after its change, met first going backward.
    std::optional<std::pair<std::string, std::string>> stored;
    EachBackward(journal_, [&](const JournalEntry& c) {
      const auto next = std::exchange(stored, std::nullopt);
      if (const auto* row = std::get_if<RowStoredEntry>(&c)) stored.emplace(row->song, row->row);
      const auto* rewrite = std::get_if<RowRewriteEntry>(&c);
      if (!rewrite && !std::holds_alternative<RowAddEntry>(c)) return;
      const std::string song = SongOf(c);
      const std::string name = Cp1251ToUtf8(song);
      const std::optional<std::string> left =
          next && next->first == song ? std::optional(next->second) : std::nullopt;
      if (!table.First() || !table.Locate(song)) {
        if (rewrite && left) leave(name, "строки нет в таблице");
        return;
      }
      const nlohmann::json now = StoredRowJson(table);
      if (rewrite && rewrite->old == now) return;  // restored already
      if (RowPrint(now) != left) {
        leave(name, kRowChanged);
        rowsLeft_.insert(Hash(song));
        return;
      }
      if (filesStay_.count(Hash(song)))
        return leave(name, "файл песни остаётся: исходный файл не возвращён");
      if (!rewrite) {
        act(UndoAction::RowDeleted, name, RowDeleteEntry{song, now}, [&] {
          table.Delete();
          return FileResult();
        });
        return;
      }
      act(UndoAction::RowRestored, name, RowRestoreEntry{song, now}, [&] {
        table.Edit();
        for (const auto& [column, value] : rewrite->old.items())
          if (FindSongColumn(column)) table.SetStored(column, StoredFromJson(value));
        table.Post();
        return FileResult();
      });
    });
    if (!dryRun_) {
      context_.journal()->Flush();
      table.CommitTransaction();
    }
    context_.CloseTable();
  }

  void undoFile(const JournalEntry& c) {
    if (const auto* e = std::get_if<SourceRemovedEntry>(&c))
      restoreSource(*e);
    else if (const auto* e = std::get_if<BroughtEntry>(&c))
      removeBrought(*e);
    else if (const auto* e = std::get_if<ReplaceEntry>(&c))
      restoreReplaced(*e);
    else if (const auto* e = std::get_if<TagEntry>(&c))
      restoreTag(*e);
  }

  // Why the source of a completed move cannot be put back from `to`; nullopt when it can.
  std::optional<std::string> putBackRefusal(const SourceRemovedEntry& c, const fs::path& from,
                                            const MusicEntry& to) {
    const std::optional<FilePrint> print = FilePrint::FromText(c.print);
    if (PrintLike(to.file, print) != print || !mayChange(to.file))
      return "не возвращён: файл " + to.file.string() + " изменён или удалён после запуска";
    if (!mayPutBack(from)) return "не возвращён: запуск не брал файлы из этой папки";
    if (!ops_.IsFolder(from.parent_path()))
      return "не возвращён: нет папки " + from.parent_path().string();
    return std::nullopt;
  }

  // The songs whose moved file will stay because its source cannot go back, found before the
  // rows are undone: their rows stay too, or the file would be left without one.
  void findStayingMoves() {
    std::unordered_set<std::uint64_t> willPutBack;
    EachBackward(journal_, [&](const JournalEntry& c) {
      if (const auto* removed = std::get_if<SourceRemovedEntry>(&c)) {
        const MusicEntry to = musicEntry(removed->to);
        if (!ops_.AnythingAt(removed->from) && !putBackRefusal(*removed, removed->from, to))
          willPutBack.insert(Hash(Utf8FromPath(removed->from)));
        return;
      }
      // The moved file's place, its source and print.
      std::optional<std::tuple<fs::path, fs::path, std::string>> move;
      if (const auto* brought = std::get_if<BroughtEntry>(&c); brought && brought->move)
        move.emplace(brought->to, brought->from, brought->print);
      if (const auto* replace = std::get_if<ReplaceEntry>(&c); replace && replace->move)
        move.emplace(replace->to, replace->from, replace->print);
      if (!move) return;
      const auto& [rel, from, print] = *move;
      const MusicEntry to = musicEntry(rel);
      const std::optional<FilePrint> recorded = FilePrint::FromText(print);
      const std::optional<FilePrint> now = PrintLike(to.file, recorded);
      // A file changed since stays for that reason, whatever its source.
      if (!now || now != recorded || !mayChange(to.file)) return;
      if (!sourceBack(from, to.file, *now, willPutBack)) filesStay_.insert(Hash(SongOf(c)));
    });
  }

  // Met before the move it completed; whether the moved file may then go is for removeBrought.
  void restoreSource(const SourceRemovedEntry& c) {
    const fs::path& from = c.from;
    const MusicEntry to = musicEntry(c.to);
    if (songLeft(c.song) || ops_.AnythingAt(from)) return;
    const std::string what = from.string();
    if (std::optional<std::string> why = putBackRefusal(c, from, to)) return leave(what, *why);
    act(UndoAction::FileRestored, what, SourceRestoreEntry{from, to.rel},
        [&] { return linkOrCopy(to.file, from, false); });
    if (dryRun_) putBack_.insert(Hash(Utf8FromPath(from)));
  }

  void removeBrought(const BroughtEntry& c) {
    const MusicEntry to = musicEntry(c.to);
    const std::optional<FilePrint> recorded = FilePrint::FromText(c.print);
    const std::optional<FilePrint> now = PrintLike(to.file, recorded);
    if (!now) return;
    const std::string what = to.file.string();
    if (songLeft(c.song)) return leave(what, kSongRowChanged);
    if (!mayChange(to.file)) return leave(what, kOutside);
    if (now != recorded) return leave(what, kChanged);
    // The only copy of the song's audio stays.
    if (c.move && !sourceBack(c.from, to.file, *now, putBack_))
      return leave(what, "исходный файл не возвращён");
    act(UndoAction::FileRemoved, what, FileRemoveEntry{to.rel},
        [&] { return ops_.Remove(to.file); });
    if (dryRun_) removed_.insert(Hash(Utf8FromPath(to.file)));
  }

  void restoreReplaced(const ReplaceEntry& c) {
    const MusicEntry to = musicEntry(c.to);
    const std::optional<FilePrint> old = FilePrint::FromText(c.keptPrint);
    const std::optional<FilePrint> recorded = FilePrint::FromText(c.print);
    const std::optional<FilePrint> now = PrintLike(to.file, recorded);
    // One journal's prints share their kind: then `now` serves for the kept one too.
    const bool oneKind = old && recorded && old->kind == recorded->kind;
    if (now && (oneKind ? now : PrintLike(to.file, old)) == old) return;
    const std::string what = to.file.string();
    if (songLeft(c.song)) return leave(what, kSongRowChanged);
    if (!mayChange(to.file)) return leave(what, kOutside);
    if (now && now != recorded) return leave(what, kChanged);
    if (now && c.move && !sourceBack(c.from, to.file, *now, putBack_))
      return leave(what, "исходный файл не возвращён");
    const std::optional<fs::path> kept = keptFile(c.kept);
    if (!kept || PrintLike(*kept, old) != old)
      return leave(what, "сохранённый файл " + (kept_ / c.kept).string() + " изменён или удалён");
    act(UndoAction::FileRestored, what, FileRestoreEntry{to.rel, c.kept},
        [&] { return linkOrCopy(*kept, to.file, true); });
  }

  void restoreTag(const TagEntry& c) {
    const MusicEntry file = musicEntry(c.path);
    const std::string what = file.file.string();
    const std::optional<FilePrint> old = FilePrint::FromText(c.keptPrint);
    const std::optional<FilePrint> now = PrintLike(file.file, old);
    if (!now || !old) return leave(what, "файла нет");
    if (now == old) return;
    if (songLeft(c.song)) return leave(what, kSongRowChanged);
    if (!mayChange(file.file)) return leave(what, kOutside);
    const std::uint64_t replaces = c.replaces, written = c.written, span = c.audioSpan;
    const bool asWritten = replaces <= kLongestTag && old->size >= replaces &&
                           now->size == old->size - replaces + written && span <= now->size &&
                           HashOfRange(file.file, 0, written) == ParseHex(c.tagHash) &&
                           HashOfRange(file.file, now->size - span, span) == ParseHex(c.audioTail);
    if (!asWritten) return leave(what, kChanged);
    const std::optional<fs::path> kept = keptFile(c.kept);
    const std::optional<std::string> head = kept ? ReadKept(*kept, replaces) : std::nullopt;
    if (!head)
      return leave(what, "сохранённый тег " + (kept_ / c.kept).string() + " изменён или удалён");
    act(UndoAction::TagRestored, what, TagRestoreEntry{file.rel, c.kept},
        [&] { return ops_.WriteSpliced(file.file, *head, file.file, written); });
  }

  void removeFolder(const FolderEntry& c) {
    const MusicEntry dir = musicEntry(c.path);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(dir.file, ec)) || !mayChange(dir.file)) return;
    // A copy the killed run left half-made goes with it.
    if (!dryRun_) ops_.RemoveLeftovers(dir.file);
    // In a dry run the files above are still there; what would be gone by now counts as gone.
    bool empty = true;
    for (auto it = fs::directory_iterator(dir.file, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
      if (!goneInDryRun(it->path())) empty = false;
    if (!empty) return leave(dir.file.string(), "папка не пуста");
    act(UndoAction::FolderRemoved, dir.file.string(), FolderRemoveEntry{dir.rel},
        [&] { return ops_.RemoveDir(dir.file); });
    if (dryRun_) removed_.insert(Hash(Utf8FromPath(dir.file)));
  }

  bool goneInDryRun(const fs::path& entry) const {
    return dryRun_ && (IsTemporaryName(entry.filename().string()) ||
                       removed_.count(Hash(Utf8FromPath(entry))));
  }

  RunContext& context_;  // the undo's own: its table, file operations and journal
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
  UndoReport report_;
  std::uint64_t steps_ = 0, failed_ = 0;
  std::unordered_set<std::uint64_t> rowsLeft_;   // songs whose rows were changed since the run
  std::unordered_set<std::uint64_t> filesStay_;  // songs whose moved file stays
  std::unordered_set<std::uint64_t> putBack_;    // sources a dry run puts back
  std::unordered_set<std::uint64_t> removed_;    // files and folders a dry run removes
  LeftoverSweep buffers_{ops_};
};

}  // namespace

UndoReport UndoRun(const fs::path& baseFolder, const std::string& id, const UndoOptions& options,
                   FileOps& ops) {
  const fs::path music =
      NormalPath(options.music.empty() ? baseFolder / kMusicFolderName : options.music);
  QuietFrontEnd quiet;
  RunContext context({music, SongTablePathOf(baseFolder.string()), {}},
                     {"undo", options.dryRun, true}, ops, quiet);
  // Without a runs folder there is no run to undo, and nothing to hold.
  if (fs::is_directory(RunsFolderOf(baseFolder))) context.TakeBase();
  const std::vector<RunRecord> runs = ReadRuns(baseFolder);
  std::size_t at = 0;
  while (at < runs.size() && runs[at].id != id) ++at;
  if (at == runs.size()) {
    // Read it alone for the reason: missing or damaged.
    JournalReader why(RunsFolderOf(baseFolder), id);
    throw UndoRefused("Нет запуска " + id);
  }
  RequireUndoable(baseFolder, music, runs, at);
  JournalReader journal(RunsFolderOf(baseFolder), id);
  const RunSurvey survey = SurveyRun(journal, id);
  RequireNoLaterChanges(baseFolder, music, runs, at, survey);
  return Undoer(context, runs[at], journal, options).Run(survey.rows);
}

constexpr EnumName<UndoAction> kUndoActions[] = {
    {UndoAction::RowDeleted, "row-deleted", "удалена строка"},
    {UndoAction::RowRestored, "row-restored", "восстановлена строка"},
    {UndoAction::FileRemoved, "file-removed", "удалён файл"},
    {UndoAction::FileRestored, "file-restored", "возвращён файл"},
    {UndoAction::TagRestored, "tag-restored", "восстановлен тег"},
    {UndoAction::FolderRemoved, "folder-removed", "удалена папка"},
    {UndoAction::Left, "left", "оставлен"},
};
static_assert(ListedInOrder(kUndoActions));

const char* UndoActionText(UndoAction action) { return EnumText(kUndoActions, action); }

const char* UndoActionKey(UndoAction action) { return EnumKey(kUndoActions, action); }

}  // namespace kvx
