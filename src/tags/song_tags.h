#pragma once
// A song's data in its MP3 file's tag: title, artist, style and path in their own frames, the
// rest as the long mix string in the comment frame, the "TMIX" frame, or both.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/song_data.h"
#include "common/file_ops.h"
#include "tags/tag_rewrite_batch.h"

namespace kvx {

namespace fs = std::filesystem;

// Where the mix string goes: the comment frame, the "TMIX" frame.
struct TagOptions {
  bool Comment = false;
  bool TMix = false;
};

// The tag UpdateTAGFile would write for `file`; nullopt when UpdateTAGFile would give false
// without writing: no option chosen, a name not
// ending in ".MP3" (any case), a file missing, unreadable or shorter than 10 bytes. The file's
// other frames the system keeps (album, track, year, private frame, and whichever of comment and
// "TMIX" the options leave alone) carry over.
std::optional<PlannedTag> PlanTagUpdate(const fs::path& file, const TSongData& song,
                                        TagOptions options);

// Writes the song into the file's tag; true when the tag was written. A failure leaves the file
// as it was (apart from being made writable). A TagRewriteBatch of one file; to rewrite many,
// add them to one batch with SongTagPlanner.
bool UpdateTAGFile(const fs::path& file, const TSongData& song, TagOptions options,
                   FileOps& ops = RealFileOps());

// PlanTagUpdate as a batch takes it; `song` is read when a file is added.
TagPlanner SongTagPlanner(const TSongData& song, TagOptions options);

// Fills the song from the file's tag without resetting it first; false when the file cannot be
// read or its tag lacks a title, an artist, a path or any mix text. Fields set before the
// failing step keep their new values.

bool ReadTAGFile(const fs::path& file, TSongData& song);

}  // namespace kvx
