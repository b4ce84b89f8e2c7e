#pragma once
// A song's data in its MP3 file's tag: title, artist, style and path in their own frames, the
// rest as the long mix string in the comment frame, the "TMIX" frame, or both.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/song_data.h"
#include "fileops/file_ops.h"
#include "tags/tag_rewrite_batch.h"

namespace kvx {

namespace fs = std::filesystem;

// Where the mix string goes: the comment frame, the "TMIX" frame.
struct TagOptions {
  bool Comment = false;
  bool TMix = false;
};

// The tag UpdateTAGFile would write for `file`; nullopt when UpdateTAGFile would give false
// without writing: no option chosen, a name not ending in ".MP3" (any case), a file missing,
// unreadable or shorter than 10 bytes. Every frame of the file's tag carries over but the title,
// artist, style and path frames and, where the options put the mix string, the comment without a
// description and "TMIX" (TID3v2::RenderTag).
std::optional<PlannedTag> PlanTagUpdate(const fs::path& file, const TSongData& song,
                                        TagOptions options);

// Writes the song into the file's tag; true when the tag was written. A failure leaves the file
// as it was (apart from being made writable). A TagRewriteBatch of one file; to rewrite many,
// add them to one batch with SongTagPlanner.
bool UpdateTAGFile(const fs::path& file, const TSongData& song, TagOptions options,
                   FileOps& ops = RealFileOps());

// PlanTagUpdate as a batch takes it; `song` is read when a file is added.
TagPlanner SongTagPlanner(const TSongData& song, TagOptions options);

// Why a file's tag gave no song.
enum class TagSongFailure {
  None,
  NoTag,       // the file cannot be read, has no tag, or a tag of a version not read
  NoTitle,     // the tag has no title
  NoArtist,    // ... no artist
  NoPath,      // ... no path
  NoMix,       // ... neither a "TMIX" frame nor a comment with a text
  Unreadable,  // the first of these that is missing is there, but its text cannot be decoded
};

// Fills the song from the file's tag without resetting it first and tells why it could not.
// Fields set before the failing step keep their new values.
TagSongFailure ReadTagSong(const fs::path& file, TSongData& song);

// ReadTagSong, true when it gave the song.
bool ReadTAGFile(const fs::path& file, TSongData& song);

}  // namespace kvx
