/*
 * Runs the ESR import: opens the file, refuses a Count below 1, then builds an ImportSession,
 * whose constructor opens the song table. The preflight checks run next. Each song number then
 * goes to Skip when its path or title cannot be read, or to Bring for the file step and the row.
 * Close commits the last batch and yields the report.
 */
#include "import/esr_import.h"

#include <system_error>
#include <utility>

#include "fileops/confined_folder.h"
#include "formats/esr_file.h"
#include "import/import_preflight.h"
#include "journal/journal_values.h"

namespace kvx {

ImportReport ImportFromEsr(const SongBasePlaces& base, const fs::path& folder, const fs::path& name,
                           const ImportOptions& options, RunFrontEnd& front, FileOps& ops) {
  ImportReport report;
  if (name.empty()) return report;
  fs::path file = folder / name;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return report;

  EsrReader esr = EsrReader::Open(file);
  SourceForm form = SourceFormOf(esr.FilesOnThisDir());
  std::int32_t count = esr.Count();
  report.count = count;
  if (count < 1) {
    report.status = RunEnd::Refused;
    report.message = kDamagedEsrMessage;
    front.ShowError(report.message);
    return report;
  }

  ImportSession session(base, options, ops, front, count, "import-esr",
                        {{"esr", PathJson(fs::absolute(file))},
                         {"folders", {PathJson(ConfinedFolder::RealPath(fs::absolute(folder)))}}});
  Preflight check =
      CheckEsrImport(esr, count, folder, form, base.musicPath, options, session.run().ops());
  if (!PassPreflight(check, session.run(), report)) return report;
  TSongData song;
  // Numbers without keys would be skipped anyway; a forged Count costs nothing.
  for (std::int32_t n : esr.SongNumbers(count)) {
    session.Progress(n);
    SongReport entry;
    entry.number = n;
    if (!esr.ReadSong(n, song)) {
      entry.path = song.Path.str();
      entry.title = song.Title.str();
      // The failure is classed by whether the path came back empty: empty means NoPath, anything
      // else NoTitle.
      entry.readFailure = song.Path.empty() ? ReadFailure::NoPath : ReadFailure::NoTitle;
      session.Skip(std::move(entry));
      continue;
    }
    session.Bring(std::move(entry), song, folder, form);
  }
  // Close returns a whole new report, so the count, the preflight findings and the message are set
  // after it.
  report = session.Close();
  report.count = count;
  report.preflight = std::move(check);
  report.message = ImportDoneMessage(report.imported, count);
  front.ShowInfo(report.message);
  return report;
}

}  // namespace kvx
