#pragma once
// The file step of both imports: brings a song's MP3 file into the receiving music folder, or
// decides that nothing is to be brought, under the move option and the replace policy.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/song_data.h"
#include "common/file_ops.h"
#include "common/song_path.h"

namespace kvx {

namespace fs = std::filesystem;

// Where a song's file comes from.
enum class SourceForm {
  None,     // -1: nothing is copied; the file is expected in the music folder
  Flat,     // 0: the import folder + the last component of the song path
  Paths,    // 1: the import folder + the song path
  TheFile,  // the MP3 file itself (the MP3 import)
  Unknown,  // any other value in an ESR file: every file step fails
};

// The source form an ESR file's "FilesOnThisDir" value names.
SourceForm SourceFormOf(std::int32_t filesOnThisDir);

enum class CopyOutcome {
  // The song's file is where the table will expect it (the step succeeded).
  NotCopied,    // source form -1
  SameFile,     // the source is the destination
  KeptPresent,  // a file is present and the policy keeps it
  Copied,       // copied into a new file
  Replaced,     // copied over the present file (policy 2)
  // The song is skipped.
  UnsafePath,         // a path with ".", "..", a drive letter or a colon
  UnknownSourceForm,  // a source form the import does not know
  SourceMissing,      // no source file
  FolderNotMade,      // the destination's folder could not be made
  CopyFailed,         // the copy failed; nothing changed, a move keeps its source
};

struct CopyResult {
  CopyOutcome step = CopyOutcome::NotCopied;
  bool sourceRemoved = false;  // a move deleted its source after the copy
  fs::path source;             // empty when there is none
  fs::path destination;        // empty when the path was refused

  bool succeeded() const { return step <= CopyOutcome::Replaced; }
  explicit operator bool() const { return succeeded(); }
};

// The receiving side of one run: its music folder, how it changes files, and its path cache.
struct ImportTarget {
  fs::path musicFolder;
  FileOps& ops;
  PathResolver& resolver;
};

// The file step for `song.Path`. `importPath` is the import folder (source forms None, Flat,
// Paths) or the MP3 file itself (TheFile). `policy` 0 and 1 keep a present file, 2 replaces it.
// A move deletes the source only after a complete copy; a failed copy changes nothing.
CopyResult ImportERSCopy(const ImportTarget& target, const fs::path& importPath, SourceForm form,
                         bool move, int policy, const TSongData& song);

}  // namespace kvx
