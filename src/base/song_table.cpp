#include "base/song_table.h"

#include <fstream>
#include <stdexcept>

#include "base/paradox/paradox_song_table.h"
#include "base/song_base.h"
#include "fileops/file_ops.h"

#if KVX_HAVE_SQLITE
#include "base/sqlite_song_table.h"
#endif

namespace kvx {

const char* RootFieldName(RootField field) {
  switch (field) {
    case RootField::Category:
      return "FCategory";
    case RootField::Artist:
      return "FArtist";
    case RootField::DateAdd:
      return "FDateAdd";
  }
  return "FCategory";
}

std::unique_ptr<SongTable> OpenSongTable(const std::filesystem::path& tablePath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(tablePath, ec))
    throw std::runtime_error("Не найдена таблица песен " + tablePath.string());
  const std::uint64_t size = fs::file_size(tablePath, ec);
  std::string head(0x800, '\0');
  std::ifstream in(tablePath, std::ios::binary);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  static constexpr std::string_view kSqliteMagic("SQLite format 3\0", 16);
  if (head.starts_with(kSqliteMagic) || size == 0) {
#if KVX_HAVE_SQLITE
    return OpenSqliteSongTable(tablePath);
#else
    throw std::runtime_error(std::string(kNoSqliteText) + ": " + tablePath.string());
#endif
  }
  if (LooksLikeParadoxTable(head, size)) return OpenParadoxSongTable(tablePath, RealFileOps());
  throw std::runtime_error("Файл " + tablePath.string() + " не является таблицей песен");
}

}  // namespace kvx
