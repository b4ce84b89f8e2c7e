/*
 * Works out which files an export tagged, then checks them and the export's ESR file against the
 * song table. TaggedFiles walks the listed paths beside the songs that stayed and keeps only those
 * that left the list. It maps each of them to the file the run went on with: in the music folder,
 * or its copy in the destination. VerifyExport opens the table only when there is something to
 * check, and adds the ESR result to the tag result.
 */
#include "verify/export_verify.h"

#include <memory>

#include "common/song_path.h"
#include "common/upper_text.h"

namespace kvx {

std::vector<fs::path> TaggedFiles(const ExportOptions& options, const SongBasePlaces& places,
                                  const std::vector<std::string>& listed,
                                  const ExportSummary& summary) {
  std::vector<fs::path> files;
  PathResolver resolver;
  // The songs that stayed are those of the list in its order, and no path is listed twice.
  auto stayed = summary.stayed.begin();
  for (const std::string& listedPath : listed) {
    if (stayed != summary.stayed.end() && stayed->item.Path == listedPath) {
      ++stayed;
      continue;
    }
    // The run went on with the row's path, the listed one upper-cased.
    const std::string path = UpperText(listedPath);
    std::optional<fs::path> file = options.copyMode == CopyMode::None
                                       ? resolver.Join(places.musicPath, path)
                                       : CopyPlace(resolver, options.dest, options.copyMode, path);
    // A path that cannot be placed in the music folder or the destination is dropped, not checked.
    if (file) files.push_back(std::move(*file));
  }
  return files;
}

VerifySummary VerifyExport(const ExportOptions& options, const SongBasePlaces& places,
                           const std::vector<std::string>& listed, const ExportSummary& summary,
                           const DifferenceSink& each) {
  // The ESR file is checked only when one was made and the run handled at least one song.
  const bool esr = summary.esrFile && summary.handled > 0;
  std::vector<fs::path> tagged = TaggedFiles(options, places, listed, summary);
  VerifySummary result;
  // Nothing to check returns an all-zero summary without opening the table.
  if (!esr && tagged.empty()) return result;
  std::unique_ptr<SongTable> table = places.OpenTable();
  if (esr) result += VerifyEsrSongs(*table, EsrReader::Open(*summary.esrFile), each);
  result += VerifyTagSongs(*table, tagged, each);
  return result;
}

}  // namespace kvx
