#include "export/export_run.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include "base/fill_data_file.h"
#include "base/song_data.h"
#include "base/song_table.h"
#include "base/store_song.h"
#include "common/enum_names.h"
#include "common/song_path.h"
#include "common/upper_text.h"
#include "export/export_preflight.h"
#include "fileops/confined_folder.h"
#include "fileops/exp_create_dir.h"
#include "fileops/leftover_sweep.h"
#include "formats/esr_file.h"
#include "run/run_context.h"
#include "tags/song_tags.h"
#include "tags/tag_rewrite_batch.h"

namespace kvx {
namespace {

using namespace std::chrono_literals;

bool FileExists(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

bool AnythingAt(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool HasEsrExtension(const fs::path& file) {
  std::u8string name = file.filename().u8string();
  return name.size() > 4 && UpperText(std::string(name.end() - 4, name.end())) == ".ESR";
}

// Why the ESR file may not be (re)made under `name`; empty when it may. Replacing it deletes
// whatever is there, so it must not be the song table, a song in the music folder, or any file
// that is not an ESR file.
std::string EsrNameRefusal(const fs::path& name, const SongBasePlaces& places) {
  fs::path real = ConfinedFolder::RealPath(name);
  std::error_code ec;
  if (real == ConfinedFolder::RealPath(places.songTablePath) ||
      fs::equivalent(name, places.songTablePath, ec))
    return "Файл обмена не может заменить таблицу песен: " + name.string();
  if (PathWithin(real, ConfinedFolder::RealPath(places.musicPath)))
    return "Файл обмена не может лежать в папке с музыкой: " + name.string();
  if (AnythingAt(name) && !(FileExists(name) && HasEsrExtension(name)))
    return "Файл " + name.string() + " не является файлом обмена (ESR) и не будет заменен";
  return {};
}

// What ExportCopyFile hands on: the file to go on with (none: skip the song).
struct CopiedFile {
  std::optional<fs::path> file;
  StayReason why = StayReason::NotCopied;  // of a song without a file
  FileResult failure;                      // of the copy, when it failed
  fs::path source;
  bool copied = false;  // a copy was made in the destination
  bool tagged = false;  // ... with the song's new tag already in front
};

// Why an entry stays in the list.
struct Why {
  Why(StayReason r, std::string c = {})
      : reason(r), cause(std::move(c)) {}  // NOLINT: a bare reason converts
  StayReason reason;
  std::string cause;  // the system's cause of a failed copy
};

// A folder in one spelling (no "." or "..", no final separator), so that the files joined below
// two folders compare equal exactly when the folders are the same.
fs::path NormalFolder(const fs::path& folder) {
  fs::path normal = folder.lexically_normal();
  return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
}
ExportOptions Normal(ExportOptions options) {
  if (!options.dest.empty()) options.dest = NormalFolder(options.dest);
  return options;
}
SongBasePlaces Normal(SongBasePlaces places) {
  places.musicPath = NormalFolder(places.musicPath);
  return places;
}

class ExportRun {
 public:
  ExportRun(const ExportOptions& options, RunContext& run, ExportList& list,
            const ExportClock& clock)
      : options_(Normal(options)),
        places_(run.places()),
        list_(list),
        run_(run),
        ui_(run.front()),
        ops_(run.ops()),
        clock_(clock),
        music_(places_.musicPath),
        dest_(options_.dest),
        sweep_(ops_),
        rewrites_(ops_) {
    tagOptions_.Comment = options.tagComment;
    tagOptions_.TMix = options.tagMix;
    planner_ = SongTagPlanner(song_, tagOptions_);
    // The old tag goes into the journal before the new one is written; a rewrite whose old tag
    // cannot be kept is not made.
    journalled_ = [this](const fs::path& file) -> std::optional<PlannedTag> {
      std::optional<PlannedTag> plan = planner_(file);
      if (plan && run_.journal() &&
          !run_.journal()->RewritingTag(file, song_.Path.view(), plan->bytes, plan->replaces))
        return std::nullopt;
      return plan;
    };
  }

  ExportSummary Run() {
    const bool copies = options_.copyMode != CopyMode::None;
    std::error_code ec;
    if (copies && !fs::is_directory(options_.dest, ec)) {
      ui_.ShowError("Папка для копирования файлов не существует!");
      return Untouched(RunEnd::NoDestination);
    }
    std::optional<fs::path> esrName;
    if (options_.createEsr) {
      esrName = ui_.AskEsrFileName(options_.dest);
      if (!esrName) return Untouched(RunEnd::EsrCancelled);
      if (std::string refusal = EsrNameRefusal(*esrName, places_); !refusal.empty()) {
        ui_.ShowError(refusal);
        return Untouched(RunEnd::EsrRefused);
      }
    }
    // Opened before the old ESR file is deleted: a table that cannot be read changes nothing.
    table_ = &run_.OpenTable();
    summary_.preflight =
        CheckExport(options_, places_.musicPath, esrName, list_, *table_, ops_, resolver_);
    if (!run_.Check(summary_.preflight).empty()) return Untouched(RunEnd::Stopped);
    if (WritesMusicFolder()) run_.TakeBase();
    std::optional<EsrWriter> esr;
    if (esrName) {
      if (ops_.AnythingAt(*esrName) && !ops_.Remove(*esrName)) {
        run_.CloseTable();
        ui_.ShowError("Error delete " + esrName->string());
        return Untouched(RunEnd::EsrNotDeleted);
      }
      esr.emplace(*esrName, ops_);
      summary_.esrFile = *esrName;
    }

    // Tags rewritten in place change the base's own files: the run is journalled.
    if (options_.copyMode == CopyMode::None && (tagOptions_.Comment || tagOptions_.TMix)) {
      run_.StartJournal(
          {{"options", {{"tagComment", tagOptions_.Comment}, {"tagMix", tagOptions_.TMix}}}});
      // Durable before the first tag it records is put in place.
      rewrites_.BeforeRenames([this] {
        try {
          if (run_.journal()) run_.journal()->Flush();
          return true;
        } catch (const std::runtime_error&) {
          return false;
        }
      });
    }

    run_.ProgressStart(static_cast<int>(list_.size()));
    try {
      Walk(esr ? &*esr : nullptr);
      if (esr) esr->Close(options_.copyMode, summary_.handled);
    } catch (...) {
      Finish();
      throw;
    }
    Finish();
    return std::move(summary_);
  }

 private:
  // Tags rewritten in place, or copies tagged inside the music folder, change the base's own
  // files: no other run may work on the base meanwhile.
  bool WritesMusicFolder() const {
    if (!tagOptions_.Comment && !tagOptions_.TMix) return false;
    return options_.copyMode == CopyMode::None ||
           PathWithin(ConfinedFolder::RealPath(options_.dest),
                      ConfinedFolder::RealPath(places_.musicPath));
  }

  ExportSummary Untouched(RunEnd end) {
    summary_.end = end;
    for (std::size_t i = 0; i < list_.size(); ++i)
      summary_.stayed.push_back({list_[i], StayReason::NotReached, {}});
    return std::move(summary_);
  }

  // The loop over the list. Entries whose tag was written are dropped from the list in batches
  // (at each refresh and at the end), so that a long list is not shifted once per song; what the
  // window is shown is always the list as dropping them one by one would have left it. Tags
  // rewritten in place share a flush, so their outcome is known only when their batch is
  // committed: before each refresh, before a question, and at the end.
  void Walk(EsrWriter* esr) {
    auto nextRefresh = clock_() + 1s;
    while (at_ < list_.size()) {
      run_.ProgressSet(summary_.handled);
      auto now = clock_();
      if (now > nextRefresh) {
        nextRefresh = now + 1s;
        DropTagged();
        ui_.RefreshList();
      }
      const std::int32_t n = ++summary_.handled;
      if (!table_->Locate(list_[at_].Path.view())) {
        Stay(StayReason::NotInTable);
        continue;
      }
      FillDataFile(*table_, song_);
      CopiedFile f = ExportCopyFile();
      if (!f.file) {
        Stay(f.why);
        continue;
      }
      // A copy just made is there; only a file the run did not make is looked for.
      if (!f.copied && !ops_.IsFile(*f.file)) {
        rewrites_.Commit();
        if (!ui_.AskOkCancel(WithCause("Файл " + f.file->string() + " не найден", f.failure))) {
          summary_.end = RunEnd::Cancelled;
          reasons_.push_back(StayReason::FileMissing);  // the entries after it are not reached
          return;
        }
        Stay(StayReason::FileMissing, f.failure.Cause());
        continue;
      }
      if (esr) {
        try {
          esr->OutIniData(n, song_);
        } catch (...) {
          // The tag would only have been written after the keys: leave a plain copy.
          if (f.tagged) ops_.CopyFile(f.source, *f.file, true);
          throw;
        }
        ++summary_.written;
      }
      if (f.tagged || (f.copied && UpdateTAGFile(*f.file, song_, tagOptions_, ops_)))
        Tagged(at_++);
      else if (f.copied)
        Stay(StayReason::NotTagged);
      else
        RewriteInPlace(*f.file);
    }
  }

  void Tagged(std::size_t entry) {
    ++summary_.tagged;
    tagged_.push_back(entry);
  }

  // The song stays with "тег не записан" until its rewrite is done.
  void RewriteInPlace(const fs::path& file) {
    const std::size_t entry = at_;
    const std::size_t reason = reasons_.size();
    Stay(StayReason::NotTagged);
    rewrites_.Add(file, journalled_, [this, entry, reason](TagRewriteBatch::Result result) {
      if (result == TagRewriteBatch::Result::Changed) reasons_[reason] = StayReason::Changed;
      if (result != TagRewriteBatch::Result::Rewritten) return;
      Tagged(entry);
      reasons_[reason].reset();
    });
  }

  // ExportCopyFile: the file the song goes on with.
  CopiedFile ExportCopyFile() {
    CopiedFile result;
    std::optional<fs::path> source = resolver_.Join(places_.musicPath, song_.Path.view());
    if (!source) return result;
    if (options_.copyMode == CopyMode::None) return InPlace(*source);
    std::optional<fs::path> dest =
        CopyPlace(resolver_, options_.dest, options_.copyMode, song_.Path.view());
    if (!dest) return result;
    if (*dest == *source) return InPlace(*source);
    if (!ops_.IsFile(*source)) {
      result.why = StayReason::NoSource;
      return result;
    }
    if (ops_.AnythingAt(*dest)) {
      result.why = StayReason::NameTaken;
      return result;
    }
    if (!dest_.Holds(*dest) || !ExpCreateDir(dest->parent_path(), ops_, resolver_)) return result;
    sweep_.Before(dest->parent_path());
    result.source = *source;
    result.file = *dest;
    // A song that is copied and then tagged is written once, with its new tag in front.
    if (tagOptions_.Comment || tagOptions_.TMix) {
      if (auto plan = PlanTagUpdate(*source, song_, tagOptions_))
        result.tagged = static_cast<bool>(
            result.failure = ops_.CopySpliced(*source, *dest, plan->bytes, plan->replaces));
    }
    if (!result.tagged) result.failure = ops_.CopyFile(*source, *dest, false);
    result.copied = result.tagged || result.failure;
    if (result.copied) {
      resolver_.Added(*dest);
      ++summary_.copied;
    }
    return result;
  }

  // The song goes on with its own file in the music folder, whose tag the run may rewrite: not
  // when a link leads it out of the music folder.
  CopiedFile InPlace(const fs::path& file) {
    CopiedFile result;
    if (!tagOptions_.Comment && !tagOptions_.TMix) {
      result.file = file;
    } else if (music_.Holds(file)) {
      sweep_.Before(file.parent_path());
      result.file = file;
    }
    return result;
  }

  void Stay(StayReason reason, std::string cause = {}) {
    reasons_.push_back(Why(reason, std::move(cause)));
    ++at_;
  }

  void DropTagged() {
    rewrites_.Commit();
    std::sort(tagged_.begin(), tagged_.end());
    list_.DeleteIndexes(tagged_);
    at_ -= tagged_.size();
    tagged_.clear();
    reasons_.erase(std::remove(reasons_.begin() + static_cast<std::ptrdiff_t>(settled_),
                               reasons_.end(), std::nullopt),
                   reasons_.end());
    settled_ = reasons_.size();
  }

  // Steps that close every run that opened the table, also one ended by an error.
  void Finish() {
    DropTagged();
    for (std::size_t i = 0; i < list_.size(); ++i) {
      Why why = i < reasons_.size() ? *reasons_[i] : Why(StayReason::NotReached);
      summary_.stayed.push_back({list_[i], why.reason, std::move(why.cause)});
    }
    run_.CloseTable();
    table_ = nullptr;
    // A journal without its end shows an unfinished run; the tags it names can be undone.
    run_.EndJournal({{"tagged", summary_.tagged}}, true);
    run_.ReleaseBase();
    run_.ProgressEnd();
    ui_.RefreshList();
  }

  const ExportOptions options_;
  const SongBasePlaces& places_;
  ExportList& list_;
  RunContext& run_;
  TSongData song_;  // the song being handled
  RunFrontEnd& ui_;
  FileOps& ops_;
  const ExportClock& clock_;
  TagOptions tagOptions_;
  TagPlanner planner_;     // the tag of the song being handled
  TagPlanner journalled_;  // ... written into the journal first
  ConfinedFolder music_;
  ConfinedFolder dest_;
  LeftoverSweep sweep_;
  TagRewriteBatch rewrites_;

  SongTable* table_ = nullptr;  // the run's, while it is open
  PathResolver resolver_;
  std::size_t at_ = 0;               // the entry being handled
  std::vector<std::size_t> tagged_;  // entries before at_ still to drop
  // Of the entries before at_ that stay, in order; emptied for a rewrite done after its entry
  // was passed, and then taken out when the tagged entries are dropped.
  std::vector<std::optional<Why>> reasons_;
  std::size_t settled_ = 0;  // reasons_ before this hold no emptied one
  ExportSummary summary_;
};

}  // namespace

constexpr EnumName<StayReason> kStayReasons[] = {
    {StayReason::NotInTable, "not-in-table", "нет в таблице песен"},
    {StayReason::NoSource, "no-source", "нет файла в папке с музыкой"},
    {StayReason::NameTaken, "name-taken", "файл с таким именем уже есть в папке назначения"},
    {StayReason::NotCopied, "not-copied",
     "не скопирована: путь песни недопустим или папку не удалось создать"},
    {StayReason::FileMissing, "file-missing", "файл не найден"},
    {StayReason::NotTagged, "not-tagged", "тег не записан"},
    {StayReason::Changed, "changed-meanwhile",
     "тег не записан: файл изменила другая программа, пока писался его тег"},
    {StayReason::NotReached, "not-reached", "не обработана"},
};
static_assert(ListedInOrder(kStayReasons));

const char* StayReasonText(StayReason reason) { return EnumText(kStayReasons, reason); }

const char* StayReasonKey(StayReason reason) { return EnumKey(kStayReasons, reason); }

ExportSummary RunExport(const ExportOptions& options, const SongBasePlaces& places,
                        ExportList& list, RunFrontEnd& ui, FileOps& ops, const ExportClock& clock) {
  RunContext run(Normal(places), {"export", options.dryRun, options.journal}, ops, ui);
  if (!options.dryRun) return ExportRun(options, run, list, clock).Run();
  ExportList planned = list;
  return ExportRun(options, run, planned, clock).Run();
}

}  // namespace kvx
