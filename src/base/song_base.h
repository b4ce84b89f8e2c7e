#pragma once
// A song base on disk: a folder holding the song table and, by convention, the music folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr const char* kSongTableFileName = "BaseSong.db";
inline constexpr const char* kMusicFolderName = "Music";

// SongTablePath of a base folder: PathWithSlash(basePath) followed by "BaseSong.db".
std::string SongTablePathOf(std::string_view basePath);

// The two kinds of song table file.
enum class TableFormat { Sqlite, Paradox };

// The kind a new base gets unless told: SQLite, or Paradox in a build without SQLite.
inline constexpr TableFormat kDefaultTableFormat =
    KVX_HAVE_SQLITE ? TableFormat::Sqlite : TableFormat::Paradox;

// Makes `dir` (and its parents) with an empty song table of `format` and an empty music folder
// "Music". Throws when a song table is there already, an existing table is never replaced, and
// for an SQLite table in a build without SQLite.
void CreateSongBase(const std::filesystem::path& dir, TableFormat format = kDefaultTableFormat);

// The text a build without SQLite throws when asked for an SQLite table.
inline constexpr const char* kNoSqliteText = "Эта сборка программы не работает с таблицами SQLite";

}  // namespace kvx
