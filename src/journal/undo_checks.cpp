/*
 * Runs the checks made in order before an undo. RequireUndoable uses the run's header alone.
 * SurveyRun reads its journal once to learn whether it changed rows and which songs and files it
 * touched. RequireNoLaterChanges compares that with every later run of the same base. Songs and
 * files are compared as hashes of "song …" and "file …" keys, so the survey is a sorted vector of
 * numbers searched by binary search.
 */
#include "journal/undo_checks.h"

#include <algorithm>
#include <functional>
#include <set>
#include <type_traits>
#include <variant>

#include "common/cp1251.h"
#include "common/utf8_path.h"
#include "fileops/confined_folder.h"
#include "journal/base_identity.h"
#include "journal/journal_entries.h"
#include "journal/journal_values.h"
#include "journal/run_journal.h"

namespace kvx {
namespace {

constexpr std::size_t kNamesShown = 10;

// Equal keys give equal hashes, so a key touched by both runs is always found.
std::uint64_t KeyHash(const std::string& key) { return std::hash<std::string>()(key); }

// The file of the music folder a line changed, relative to it; none for folders and rows.
std::optional<fs::path> FileChanged(const JournalEntry& entry) {
  return std::visit(
      [](const auto& e) -> std::optional<fs::path> {
        using Entry = std::decay_t<decltype(e)>;
        // Any entry type with a `to` member gives that destination.
        if constexpr (requires { e.to; })
          return e.to;
        else if constexpr (std::is_same_v<Entry, TagEntry> ||
                           std::is_same_v<Entry, FileRemoveEntry> ||
                           std::is_same_v<Entry, FileRestoreEntry> ||
                           std::is_same_v<Entry, TagRestoreEntry>)
          return e.path;
        else
          return std::nullopt;
      },
      entry);
}

// Calls `each` with the key, and the maker of the name a user knows it by (UTF-8, in the music
// folder `music`), of every song and file of the music folder the line changed.
void EachTouched(
    const JournalEntry& entry, const fs::path& music,
    const std::function<void(const std::string&, const std::function<std::string()>&)>& each) {
  // The prefixes keep a song and a file with the same text from matching. A name is made only when
  // the callback asks for it, and only while this call lasts, since the lambdas capture locals by
  // reference.
  const std::string song = SongOf(entry);
  if (!song.empty()) each("song " + song, [&] { return Cp1251ToUtf8(song); });
  if (std::optional<fs::path> file = FileChanged(entry))
    each("file " + Utf8FromPath(*file), [&] { return Utf8FromPath(music / *file); });
}

[[noreturn]] void RefuseForged(const std::string& id, const std::string& why) {
  throw UndoRefused("Журнал запуска " + id + " повреждён или подделан (" + why +
                    "); отменять по нему нельзя");
}

// An empty baseId matches nothing, not even another empty one.
bool SameBase(const RunRecord& a, const RunRecord& b) {
  return !a.text("baseId").empty() && a.text("baseId") == b.text("baseId");
}

}  // namespace

fs::path RecordedMusicFolder(const fs::path& baseFolder, const nlohmann::json& header) {
  auto it = header.find("music");
  if (it == header.end()) throw JournalForged("нет папки музыки");
  fs::path music;
  try {
    music = PathFromJson(*it);
  } catch (const std::runtime_error&) {
    throw JournalForged("неверная папка музыки");
  }
  // A relative folder must be a plain relative path and is placed below the base folder.
  if (music.is_absolute()) return music;
  // Below the base, as a file of the music folder is below that.
  if (!PlainRelativePath(music)) throw JournalForged("папка музыки вне базы: " + music.string());
  return baseFolder / music;
}

void RequireUndoable(const fs::path& baseFolder, const fs::path& music,
                     const std::vector<RunRecord>& runs, std::size_t at) {
  const RunRecord& run = runs[at];
  const std::string& id = run.id;
  if (run.kind() == "undo") throw UndoRefused("Запуск " + id + " сам является отменой");
  auto version = run.header.find("version");
  // The version must be an integer exactly equal to kJournalVersion; a text "2" is refused.
  if (version == run.header.end() || !version->is_number_integer() || *version != kJournalVersion)
    throw UndoRefused("Журнал запуска " + id +
                      " записан прежней версией программы: в нём не сказано, какой базы он и "
                      "какие строки записал запуск, поэтому отменить его нельзя");
  // A base without an identity refuses every run.
  const std::optional<std::string> identity = ReadBaseIdentity(baseFolder);
  if (!identity || run.text("baseId") != *identity) {
    std::string where;
    // The recorded base path only enriches the message; if it cannot be read, the message goes
    // without it.
    try {
      where = " (" + PathFromJson(run.header.at("base")).string() + ")";
    } catch (const std::exception&) {
    }
    throw UndoRefused(
        "Журнал запуска " + id + " взят из другой базы" + where +
        (identity ? "" : ": у этой базы нет своей отметки " + std::string(kBaseIdentityFileName)) +
        "; в этой базе его отменить нельзя");
  }
  fs::path recorded;
  try {
    recorded = RecordedMusicFolder(baseFolder, run.header);
  } catch (const JournalForged& e) {
    RefuseForged(id, e.what());
  }
  // Both folders are compared after RealPath, so different spellings of one folder, or links to
  // it, agree.
  if (ConfinedFolder::RealPath(recorded) != ConfinedFolder::RealPath(music))
    throw UndoRefused("Запуск " + id + " менял файлы в папке музыки " + recorded.string() +
                      ", а не в " + music.string() + "; отменить его можно только там");
  // Only a complete undo on the same base counts. After an undo with failed steps, the run can be
  // undone again.
  for (const RunRecord& r : runs)
    if (SameBase(r, run) && CompleteUndo(r) && r.undoes() == id)
      throw UndoRefused("Запуск " + id + " уже отменён (" + r.id + ")");
  if (run.going) throw UndoRefused("Запуск " + id + " ещё идёт");
}

RunSurvey SurveyRun(JournalReader& journal, const std::string& id) {
  RunSurvey survey;
  try {
    journal.Forward([&](const nlohmann::json& line) {
      const JournalEntry entry = EntryFromJson(line);
      survey.rows = survey.rows || std::holds_alternative<RowAddEntry>(entry) ||
                    std::holds_alternative<RowRewriteEntry>(entry);
      // No music folder is needed here, because only keys are gathered and the name makers are
      // never called.
      EachTouched(entry, fs::path(),
                  [&](const std::string& key, const std::function<std::string()>&) {
                    survey.touched.push_back(KeyHash(key));
                  });
    });
  } catch (const JournalForged& e) {
    RefuseForged(id, e.what());
  }
  // Sorting and removing duplicates turns `touched` into the sorted set that the lower_bound below
  // depends on.
  std::sort(survey.touched.begin(), survey.touched.end());
  survey.touched.erase(std::unique(survey.touched.begin(), survey.touched.end()),
                       survey.touched.end());
  return survey;
}

void RequireNoLaterChanges(const fs::path& baseFolder, const fs::path& music,
                           const std::vector<RunRecord>& runs, std::size_t at,
                           const RunSurvey& survey) {
  std::set<std::string> undone;
  for (const RunRecord& r : runs)
    if (SameBase(r, runs[at]) && CompleteUndo(r)) undone.insert(r.undoes());
  std::string clashes;
  for (std::size_t i = at + 1; i < runs.size(); ++i) {
    const RunRecord& later = runs[i];
    if (!SameBase(later, runs[at]) || later.kind() == "undo" || undone.count(later.id)) continue;
    std::vector<std::string> names;
    // One flag per survey slot makes a song or file count once per later run, however many of its
    // lines touch it.
    std::vector<bool> shown(survey.touched.size());  // by place in survey.touched
    std::size_t clashing = 0;
    try {
      JournalReader journal(RunsFolderOf(baseFolder), later.id);
      journal.Forward([&](const nlohmann::json& line) {
        EachTouched(EntryFromJson(line), music,
                    [&](const std::string& key, const std::function<std::string()>& name) {
                      auto at = std::lower_bound(survey.touched.begin(), survey.touched.end(),
                                                 KeyHash(key));
                      if (at == survey.touched.end() || *at != KeyHash(key)) return;
                      const auto place = static_cast<std::size_t>(at - survey.touched.begin());
                      if (shown[place]) return;
                      shown[place] = true;
                      // Names are made only for the first kNamesShown clashes. With 13 clashes, 10
                      // names are shown and then "и ещё 3".
                      if (++clashing <= kNamesShown) names.push_back(name());
                    });
      });
    } catch (const JournalForged& e) {
      // A forged later journal is caught first, so it refuses the undo rather than being skipped
      // by the general case below.
      RefuseForged(later.id, e.what());
    } catch (const std::runtime_error&) {
      continue;  // gone since it was listed
    }
    if (clashing == 0) continue;
    clashes += "\n  " + later.id + ":";
    for (const std::string& name : names) clashes += " " + name;
    if (clashing > names.size()) clashes += " и ещё " + std::to_string(clashing - names.size());
  }
  // Clashes from every later run are gathered into a single refusal.
  if (!clashes.empty())
    throw UndoRefused("Запуск " + runs[at].id +
                      " нельзя отменить: более поздние запуски изменили те же песни или файлы; "
                      "сначала отмените их." +
                      clashes);
}

}  // namespace kvx
