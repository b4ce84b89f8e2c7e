/*
 * Creates a song base folder, then a new song table in the chosen format, refusing to replace any
 * existing entry at the table's path, then the music folder. An SQLite table is made by running
 * the schema inside one transaction. A build without SQLite throws the fixed text instead.
 */
#include "base/song_base.h"

#include <stdexcept>

#include "base/paradox/paradox_song_table.h"
#include "common/folder_path.h"

#if KVX_HAVE_SQLITE
#include <SQLiteCpp/SQLiteCpp.h>

#include "base/sqlite_song_table.h"
#endif

namespace kvx {
namespace {

// SQLite errors are rethrown as std::runtime_error with the table's path added.
void createSqliteTable(const std::filesystem::path& table) {
#if !KVX_HAVE_SQLITE
  throw std::runtime_error(std::string(kNoSqliteText) + ": " + table.string());
#else
  try {
    SQLite::Database db(table.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction transaction(db);
    db.exec(SongTableSchema());
    transaction.commit();
  } catch (const SQLite::Exception& e) {
    throw std::runtime_error("Не удаётся создать таблицу песен " + table.string() + ": " +
                             e.what());
  }
#endif
}

}  // namespace

std::string SongTablePathOf(std::string_view basePath) {
  return PathWithSlash(basePath) + kSongTableFileName;
}

void CreateSongBase(const std::filesystem::path& dir, TableFormat format) {
  namespace fs = std::filesystem;
  const fs::path table = dir / kSongTableFileName;
  std::error_code ec;
  // The error is ignored here; the is_directory check that follows decides whether the folder
  // exists.
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir)) throw std::runtime_error("Не удаётся создать папку " + dir.string());
  // symlink_status counts a link, even a dangling one, as taken.
  if (fs::exists(fs::symlink_status(table, ec)))
    throw std::runtime_error("Таблица песен уже есть: " + table.string());
  if (format == TableFormat::Paradox)
    CreateParadoxSongTable(table);
  else
    createSqliteTable(table);
  // The music folder is made after the table, so a failure here leaves the new table in place.
  fs::create_directories(dir / kMusicFolderName, ec);
  if (!fs::is_directory(dir / kMusicFolderName))
    throw std::runtime_error("Не удаётся создать папку " + (dir / kMusicFolderName).string());
}

}  // namespace kvx
