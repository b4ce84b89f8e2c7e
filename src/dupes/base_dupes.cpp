/*
 * Runs the check of one base: it reads the table's rows, brings their sounds up to date through a
 * BaseSounds kept in the result, prunes the cache, and groups the dupes. Only after grouping does
 * it read dates and times, and only for the grouped rows.
 */
#include "dupes/base_dupes.h"

#include "base/song_base.h"
#include "dupes/acoustic_print.h"

namespace kvx {

BaseDupes FindBaseDupes(const fs::path& baseFolder, const fs::path& musicFolder, RunFrontEnd& front,
                        const std::atomic<bool>* stop) {
  BaseDupes out;
  auto table = OpenSongTable(SongTablePathOf(baseFolder.string()));
  out.rows = ReadBaseSongRows(*table);
  std::vector<std::string> paths;
  paths.reserve(out.rows.size());
  for (const BaseSongRow& row : out.rows) paths.push_back(row.path);
  out.store = std::make_unique<BaseSounds>(baseFolder, musicFolder);
  out.sounds = out.store->Update(paths, front, true, stop);
  // Pruning is skipped when the reading was stopped; a failed write leaves cacheWritten false.
  if (!out.sounds.stopped)
    out.sounds.cacheWritten = out.store->KeepOnly(paths) && out.sounds.cacheWritten;
  out.report = FindDupeGroups(out.rows, out.sounds.songs);
  std::vector<std::size_t> shown;
  for (const DupeGroup& g : out.report.groups)
    shown.insert(shown.end(), g.songs.begin(), g.songs.end());
  // Times are read only for rows that some group shows, each row located by its path.
  ReadRowTimes(*table, out.rows, shown);
  out.acousticPrints = AcousticPrintsAvailable();
  return out;
}

}  // namespace kvx
