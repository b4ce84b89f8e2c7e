#pragma once
// The columns of the song table that the system reads and writes: those of the song record's
// fields. Every column name that goes into SQL text comes from this list, never from outside input.

#include <array>
#include <string_view>

#include "base/song_fields.h"

namespace kvx {

struct SongColumn {
  std::string_view name;
  ColumnKind kind;
};

// In the order of a new table's columns.
inline constexpr std::array<SongColumn, kSongFields.size()> kSongColumns = [] {
  std::array<SongColumn, kSongFields.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = {kSongFieldsByColumnPlace[i]->column, ColumnKindOf(kSongFieldsByColumnPlace[i]->kind)};
  return out;
}();

// The column of a field.
constexpr const SongColumn& SongColumnOf(const SongField& field) {
  return kSongColumns[field.columnPlace];
}

// The listed column of that name, compared ignoring ASCII case as SQL does; nullptr if unlisted.
const SongColumn* FindSongColumn(std::string_view name);

// ASCII case-insensitive equality of two column names.
bool SameColumnName(std::string_view a, std::string_view b);

}  // namespace kvx
