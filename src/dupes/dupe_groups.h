#pragma once
// The groups of songs in one base that are the same: the same file, the same recording, or the
// same title and artist in different recordings.

#include <cstddef>
#include <vector>

#include "dupes/base_sounds.h"

namespace kvx {

enum class DupeGroupKind {
  SameFile,            // every song's audio is the same bytes
  SameRecording,       // the fingerprints match; some files may be the same as well
  SameTitleAndArtist,  // the table's title and artist agree, the sound does not
};
// The Russian name of a kind, and a key for scripts ("same-file", ...).
const char* DupeGroupKindText(DupeGroupKind kind);
const char* DupeGroupKindKey(DupeGroupKind kind);

struct DupeGroup {
  DupeGroupKind kind = DupeGroupKind::SameFile;
  std::vector<std::size_t> songs;  // rows of the table, ordered by path
};

struct DupeReport {
  // Same file, then same recording, then same title; each kind ordered by its first path.
  std::vector<DupeGroup> groups;
  std::vector<std::size_t> unchecked;  // rows whose sound is not known, in the rows' order
};

// The groups among `rows`, whose sounds `sounds` gives row by row, comparing on `threads`
// threads (0: one per core).
DupeReport FindDupeGroups(const std::vector<BaseSongRow>& rows,
                          const std::vector<SongSoundSlot>& sounds, int threads = 0);

// The key under which titles and artists count as the same: upper-cased, blanks at the ends
// dropped, runs of blanks inside made one. Empty when the title is empty.
std::string TitleArtistKey(const BaseSongRow& row);

}  // namespace kvx
