/*
 * Runs the MP3 tag import. An ImportSession is opened with the file count and the source folders
 * for its journal, and the preflight checks run through the session's file operations. Each file's
 * tag is then read, and the song is either skipped with its read failure or handed to Bring. The
 * gauge advances once per file either way. Close ends the last batch and gives the report, which
 * is then completed with the count, the checks and the closing message.
 */
#include "import/mp3_import.h"

#include <set>
#include <utility>

#include "fileops/confined_folder.h"
#include "import/import_preflight.h"
#include "journal/journal_values.h"
#include "tags/song_tags.h"

namespace kvx {
namespace {

// The folders the files are taken from, as the journal keeps them: a moved file is put back only
// there. Files from very many folders are named by the one folder holding them all.
nlohmann::json SourceFolders(const fs::path& folder, const std::vector<fs::path>& names) {
  // More than this many distinct folders are replaced by the deepest folder they all lie in.
  constexpr std::size_t kMostFolders = 64;
  std::set<fs::path> parents, real;
  for (const fs::path& name : names) parents.insert(fs::absolute(folder / name).parent_path());
  for (const fs::path& parent : parents) real.insert(ConfinedFolder::RealPath(parent));
  if (real.size() > kMostFolders) {
    fs::path common;
    const fs::path& first = *real.begin();
    const fs::path& last = *real.rbegin();  // sorted: what the first and last share, all share
    // Walks both paths part by part while they agree: /m/a/x and /m/b/y give /m.
    for (auto a = first.begin(), b = last.begin(); a != first.end() && b != last.end() && *a == *b;
         ++a, ++b)
      common /= *a;
    real = {common};
  }
  nlohmann::json out = nlohmann::json::array();
  for (const fs::path& f : real) out.push_back(PathJson(f));
  return out;
}

// NoTag, and any value outside the listed ones, ends at the NoTag return below.
ReadFailure ReadFailureOf(TagSongFailure failure) {
  switch (failure) {
    case TagSongFailure::None:
      return ReadFailure::None;
    case TagSongFailure::NoTag:
      break;
    case TagSongFailure::NoTitle:
      return ReadFailure::TagNoTitle;
    case TagSongFailure::NoArtist:
      return ReadFailure::TagNoArtist;
    case TagSongFailure::NoPath:
      return ReadFailure::TagNoPath;
    case TagSongFailure::NoMix:
      return ReadFailure::TagNoMix;
    case TagSongFailure::Unreadable:
      return ReadFailure::TagUnreadable;
  }
  return ReadFailure::NoTag;
}

}  // namespace

ImportReport ImportFromMp3(const SongBasePlaces& base, const fs::path& folder,
                           const std::vector<fs::path>& names, const ImportOptions& options,
                           RunFrontEnd& front, FileOps& ops) {
  if (names.empty() || names.front().empty()) return {};

  int rows = static_cast<int>(names.size());
  // The session is made before the checks, which use its run's file operations.
  ImportSession session(
      base, options, ops, front, rows, "import-mp3",
      {{"files", static_cast<int>(names.size())}, {"folders", SourceFolders(folder, names)}});
  Preflight check = CheckMp3Import(folder, names, base.musicPath, options, session.run().ops());
  ImportReport stopped;
  stopped.count = rows;
  if (!PassPreflight(check, session.run(), stopped)) return stopped;

  TSongData song;
  for (int i = 0; i < rows; ++i) {
    SongReport entry;
    entry.file = folder / names[i];
    // One song object serves every file, so it is cleared before each tag read.
    song.Reset();
    entry.readFailure = ReadFailureOf(ReadTagSong(entry.file, song));
    if (entry.readFailure != ReadFailure::None) {
      entry.path = song.Path.str();
      entry.title = song.Title.str();
      session.Skip(std::move(entry));
    } else {
      // The path is copied out first because the entry is moved into Bring.
      fs::path file = entry.file;
      session.Bring(std::move(entry), song, file, SourceForm::TheFile);
    }
    session.Progress(i + 1);
  }
  ImportReport report = session.Close();
  front.RefreshFiles();
  report.count = rows;
  report.preflight = std::move(check);
  report.message = ImportDoneMessage(report.imported, rows);
  front.ShowInfo(report.message);
  return report;
}

}  // namespace kvx
