#pragma once
// The song table in an SQLite file: table `BaseSong`, times and FDateAdd as day fractions (REAL),
// volumes INTEGER, FNoAutoMix 0/1, an index on FPath.
//
// Texts are stored as TEXT holding the CP1251 bytes unchanged (no UTF-8 conversion), bound and
// read back byte for byte; a foreign client that writes UTF-8 text gets its bytes back as they
// are. Columns the system does not know are never read or written; a new row leaves them at
// their defaults.

#include <filesystem>
#include <memory>
#include <string>

#include "base/song_table.h"

namespace kvx {

// OpenSongTable with a chosen busy wait.
std::unique_ptr<SongTable> OpenSqliteSongTable(const std::filesystem::path& tablePath,
                                               int busyWaitMs = kSongTableBusyWaitMs);

// The statements that make an empty song table in a new SQLite file.
const std::string& SongTableSchema();

}  // namespace kvx
