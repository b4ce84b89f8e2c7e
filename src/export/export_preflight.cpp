/*
 * Plans an export without writing anything: for each listed song that the table holds, it records
 * an unsafe path, a file missing from the music folder or a copy name already taken, and otherwise
 * adds the file's size to the bytes to copy. The destination and the folders to be written are set
 * first. `names` gathers the copy names planned so far, so two songs that map to one name clash.
 */
#include "export/export_preflight.h"

#include <string>
#include <unordered_set>

#include "common/utf8_path.h"

namespace kvx {

Preflight CheckExport(const ExportOptions& options, const fs::path& musicPath,
                      const std::optional<fs::path>& esrFile, const ExportList& list,
                      SongTable& table, FileOps& ops, PathResolver& resolver) {
  Preflight check;
  const bool copies = options.copyMode != CopyMode::None;
  // Without a copy mode, the music folder itself is the destination.
  check.destination = copies ? options.dest : musicPath;
  if (copies) check.written.push_back(options.dest);
  if (esrFile) check.written.push_back(esrFile->parent_path());
  std::unordered_set<std::string> names;  // copies planned so far
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string_view path = list[i].Path.view();
    if (!table.Locate(path)) continue;  // the run names these itself
    if (!IsSafeSongPath(path)) {
      check.unsafe.push_back({std::string(path), {}});
      continue;
    }
    const fs::path source = *resolver.Join(musicPath, path);
    bool taken = false;
    std::optional<fs::path> copy =
        CopyPlace(resolver, options.dest, options.copyMode, path, &taken);
    if (copy && *copy == source) copy.reset();  // the destination is the music folder
    const EntryFacts facts = ops.Look(source);
    if (facts.type != fs::file_type::regular) {
      check.missing.push_back({std::string(path), source});
      continue;
    }
    if (!copy) continue;
    // A name already planned by an earlier song, or `taken` set by CopyPlace, is a clash; only
    // songs without a clash add their size.
    if (!names.insert(Utf8FromPath(*copy)).second || taken) {
      check.clashes.push_back({std::string(path), *copy});
      continue;
    }
    check.bytesToCopy += facts.size;
  }
  return check;
}

}  // namespace kvx
