/*
 * Works out, before an import writes anything, what it will need: the unsafe paths, the missing
 * sources, and the bytes to be copied into the music folder. The music folder is then listed as
 * written. The ESR check follows the file step's decisions by looking at entries only.
 * PassPreflight hands the findings to the run and turns a stop message into a Stopped report.
 */
#include "import/import_preflight.h"

#include <string>
#include <unordered_set>

#include "common/song_path.h"
#include "common/utf8_path.h"

namespace kvx {
namespace {

// The device of the music folder, for telling which moves link instead of copying.
std::uint64_t DeviceOf(const fs::path& folder, FileOps& ops) {
  return ops.Look(NearestFolder(folder, ops)).device;
}

}  // namespace

Preflight CheckEsrImport(const EsrReader& esr, std::int32_t count, const fs::path& folder,
                         SourceForm form, const fs::path& musicFolder, const ImportOptions& options,
                         FileOps& ops) {
  Preflight check;
  check.destination = musicFolder;
  PathResolver resolver;
  const std::uint64_t device = DeviceOf(musicFolder, ops);
  std::unordered_set<std::string> destinations;  // counted once
  bool brings = false;
  TSongData song;
  for (std::int32_t n : esr.SongNumbers(count)) {
    if (!esr.ReadSong(n, song)) continue;  // the run names these itself
    // The path is normalised as Bring will store it, so the safety test and the destination match
    // those of the run.
    const std::string path = TableSongPath(song.Path);
    if (!IsSafeSongPath(path)) {
      check.unsafe.push_back({path, {}});
      continue;
    }
    // Only Flat and Paths have a source to measure here; None copies nothing.
    if (form != SourceForm::Flat && form != SourceForm::Paths) continue;
    const std::optional<fs::path> found = CopyPlace(
        resolver, folder, form == SourceForm::Flat ? CopyMode::Flat : CopyMode::Tree, path);
    if (!found) continue;  // no file name: the run refuses it
    const fs::path& source = *found;
    const EntryFacts facts = ops.Look(source);
    if (facts.type != fs::file_type::regular) {
      check.missing.push_back({path, source});
      continue;
    }
    bool present = false;
    const fs::path destination = *resolver.Join(musicFolder, path, &present);
    // A source that is its own destination, or a destination already counted, adds no bytes. For
    // example, a path listed twice is measured once.
    if (destination == source || !destinations.insert(Utf8FromPath(destination)).second) continue;
    if (present && options.Policy != ReplacePolicy::ReplaceFileAndRow) continue;
    brings = true;
    // The size is measured on the source. A move onto the music folder's device costs no room. For
    // example, two 5 MB files, one moved on that device and one copied, add 5 MB.
    if (!(options.Move && facts.device == device)) check.bytesToCopy += facts.size;
  }
  // The music folder counts as written only when at least one file is to be brought.
  if (brings) check.written.push_back(musicFolder);
  return check;
}

Preflight CheckMp3Import(const fs::path& folder, const std::vector<fs::path>& names,
                         const fs::path& musicFolder, const ImportOptions& options, FileOps& ops) {
  Preflight check;
  check.destination = musicFolder;
  const std::uint64_t device = DeviceOf(musicFolder, ops);
  bool brings = false;
  for (const fs::path& name : names) {
    const fs::path file = folder / name;
    const EntryFacts facts = ops.Look(file);
    if (facts.type != fs::file_type::regular) {
      check.missing.push_back({{}, file});
      continue;
    }
    brings = true;
    if (!(options.Move && facts.device == device)) check.bytesToCopy += facts.size;
  }
  if (brings) check.written.push_back(musicFolder);
  return check;
}

bool PassPreflight(Preflight& check, RunContext& run, ImportReport& report) {
  const std::string stop = run.Check(check);
  if (stop.empty()) return true;
  report.status = RunEnd::Stopped;
  report.message = stop;
  report.preflight = std::move(check);
  return false;
}

}  // namespace kvx
