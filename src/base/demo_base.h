#pragma once
// A song base filled with made-up songs, for trying the program, tests and benchmarks.

#include <cstdint>
#include <filesystem>

namespace kvx {

// Makes the base `dir` (CreateSongBase) with `songs` rows of varied Russian and Latin texts,
// categories, dates and mix settings, stored in one transaction. With `withFiles`, each song
// gets a small silent MP3 (MakeSilentMp3) under dir/"Music" in folders of mixed case, while the
// row holds the upper-cased Windows form (\POP\ARTIST\SONG.MP3). The same seed gives the same
// base. Throws when the folder holds a song table already.
void MakeDemoBase(const std::filesystem::path& dir, int songs, std::uint32_t seed,
                  bool withFiles = true);

}  // namespace kvx
