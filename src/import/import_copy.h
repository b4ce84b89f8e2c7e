#pragma once
// The file step of both imports: brings a song's MP3 file into the receiving music folder, or
// decides that nothing is to be brought, under the move option and the replace policy.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/song_data.h"
#include "base/store_song.h"
#include "common/song_path.h"
#include "fileops/confined_folder.h"
#include "fileops/file_ops.h"
#include "fileops/leftover_sweep.h"
#include "journal/file_print.h"
#include "run/run_context.h"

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
  Copied,       // copied (or, for a move, linked) into a new file
  Replaced,     // copied over the present file (ReplaceFileAndRow)
  // The song is skipped.
  UnsafePath,  // a path with ".", "..", a drive letter or a colon, or one a link leads out

  UnknownSourceForm,  // a source form the import does not know
  SourceMissing,      // no source file
  FolderNotMade,      // the destination's folder could not be made
  CopyFailed,         // the copy failed; nothing changed, a move keeps its source
};

struct CopyResult {
  CopyOutcome step = CopyOutcome::NotCopied;
  bool sourceToRemove = false;  // a move whose source is to be deleted once the row is stored
  bool sourceRemoved = false;   // ... and RemoveMovedSource deleted it
  fs::path source;              // empty when there is none
  fs::path destination;         // empty when the path was refused
  FileResult failure;           // the system's cause of CopyFailed
  // The print of the file brought, made once for the journal's every line on it.
  std::optional<FilePrint> print;

  bool succeeded() const { return step <= CopyOutcome::Replaced; }
  explicit operator bool() const { return succeeded(); }
};

// The receiving side of one run: its music folder, how it changes files, and its caches.
struct ImportTarget {
  fs::path musicFolder;
  FileOps& ops;
  PathResolver& resolver;
  ConfinedFolder music{musicFolder};
  LeftoverSweep sweep{ops};
  ConfinedFolder exchange{{}};  // the import folder, once known
  // The run, whose journal, once started, is told of each file brought in or replaced before it
  // is; none for a step made alone.
  RunContext* run = nullptr;
};

// The file step for `song.Path`. `importPath` is the import folder (source forms None, Flat,
// Paths) or the MP3 file itself (TheFile). Only ReplaceFileAndRow replaces a present file.
// The file is brought in whole under a temporary name and then put in place; a move within one
// file system links the file instead of copying it. A move's source is never deleted here (the
// result says so with sourceToRemove); a failed step changes nothing. A destination or a source
// that a link leads out of its folder is refused like an unsafe path.
CopyResult ImportERSCopy(ImportTarget& target, const fs::path& importPath, SourceForm form,
                         bool move, ReplacePolicy policy, const TSongData& song);

// Deletes the source of a completed move (clearing its read-only state first); true when it is
// gone. Called only once the song's row is committed, so that a kill never loses the song.
bool RemoveMovedSource(ImportTarget& target, CopyResult& result);

}  // namespace kvx
