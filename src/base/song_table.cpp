#include "base/song_table.h"

#include <fstream>
#include <stdexcept>

#include "base/paradox/paradox_song_table.h"
#include "base/song_base.h"
#include "base/song_fields.h"
#include "fileops/file_ops.h"

#if KVX_HAVE_SQLITE
#include "base/sqlite_song_table.h"
#endif

namespace kvx {

// Names the columns a RootField stands for; a value outside the three enumerators also gives
// FCategory.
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

// Each field-based accessor forwards to the column-name one with the field's column, so a table
// implements only the latter.
std::string SongTable::FieldText(const SongField& field) { return AsText(field.column); }
double SongTable::FieldDateTime(const SongField& field) { return AsDateTime(field.column); }
std::int32_t SongTable::FieldInteger(const SongField& field) { return AsInteger(field.column); }
bool SongTable::FieldBoolean(const SongField& field) { return AsBoolean(field.column); }

void SongTable::SetFieldText(const SongField& field, std::string_view value) {
  SetText(field.column, value);
}
void SongTable::SetFieldDateTime(const SongField& field, double value) {
  SetDateTime(field.column, value);
}
void SongTable::SetFieldInteger(const SongField& field, std::int32_t value) {
  SetInteger(field.column, value);
}
void SongTable::SetFieldBoolean(const SongField& field, bool value) {
  SetBoolean(field.column, value);
}

// Chooses the table kind by the file's first bytes. The SQLite header, or an empty file, selects
// SQLite. Bytes the Paradox check accepts select Paradox. Anything else throws.
std::unique_ptr<SongTable> OpenSongTable(const std::filesystem::path& tablePath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error_code overload does not throw, so a missing or unreadable path gets this message
  // instead.
  if (!fs::is_regular_file(tablePath, ec))
    throw std::runtime_error("Не найдена таблица песен " + tablePath.string());
  const std::uint64_t size = fs::file_size(tablePath, ec);
  std::string head(0x800, '\0');
  std::ifstream in(tablePath, std::ios::binary);
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than 0x800 bytes leaves head holding only what was read.
  head.resize(static_cast<std::size_t>(in.gcount()));
  // The explicit length keeps the trailing NUL, so all 16 bytes of the header are compared.
  static constexpr std::string_view kSqliteMagic("SQLite format 3\0", 16);
  if (head.starts_with(kSqliteMagic) || size == 0) {
#if KVX_HAVE_SQLITE
    return OpenSqliteSongTable(tablePath);
#else
    throw std::runtime_error(std::string(kNoSqliteText) + ": " + tablePath.string());
#endif
  }
  // The Paradox check gets both the first bytes and the file's whole size.
  if (LooksLikeParadoxTable(head, size)) return OpenParadoxSongTable(tablePath, RealFileOps());
  throw std::runtime_error("Файл " + tablePath.string() + " не является таблицей песен");
}

}  // namespace kvx
