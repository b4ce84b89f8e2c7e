/*
 * Looks up song columns in kSongColumns by ASCII case-insensitive name, returning the first match
 * or nullptr.
 */
#include "base/song_columns.h"

#include "common/ascii_case.h"

namespace kvx {

bool SameColumnName(std::string_view a, std::string_view b) { return SameIgnoringAsciiCase(a, b); }

const SongColumn* FindSongColumn(std::string_view name) {
  for (const SongColumn& c : kSongColumns)
    if (SameColumnName(c.name, name)) return &c;
  return nullptr;
}

}  // namespace kvx
