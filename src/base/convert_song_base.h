#pragma once
// Copying a song table into a new base with a table of the other kind.

#include <cstdint>
#include <filesystem>

#include "base/song_base.h"

namespace kvx {

// Makes the song base `to` (CreateSongBase with `format`) and copies every row of the song table
// of the base `from` into it, in the order of the table, all in one transaction. Every column
// the system knows and the source has is copied; an empty text, a zero and false are left empty.
// Returns the rows copied. Throws when `to` already holds a song table.
std::int64_t ConvertSongBase(const std::filesystem::path& from, const std::filesystem::path& to,
                             TableFormat format);

}  // namespace kvx
