#include "base/song_columns.h"

namespace kvx {

bool SameColumnName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

const SongColumn* FindSongColumn(std::string_view name) {
  for (const SongColumn& c : kSongColumns)
    if (SameColumnName(c.name, name)) return &c;
  return nullptr;
}

}  // namespace kvx
