#pragma once
// The columns of the song table that the system reads and writes. Every column name that goes
// into SQL text comes from this list, never from outside input.

#include <array>
#include <string_view>

namespace kvx {

enum class ColumnKind { Text, DateTime, Integer, Boolean };

struct SongColumn {
  std::string_view name;
  ColumnKind kind;
};

inline constexpr std::array<SongColumn, 23> kSongColumns{{
    {"FPath", ColumnKind::Text},
    {"FName", ColumnKind::Text},
    {"FArtist", ColumnKind::Text},
    {"FCategory", ColumnKind::Text},
    {"FStyle", ColumnKind::Text},
    {"FMood", ColumnKind::Text},
    {"FSex", ColumnKind::Text},
    {"FDayPart", ColumnKind::Text},
    {"FLanguage", ColumnKind::Text},
    {"FTime", ColumnKind::DateTime},
    {"FStartTime", ColumnKind::DateTime},
    {"FFadeInLen", ColumnKind::DateTime},
    {"FFadeOutLen", ColumnKind::DateTime},
    {"FMixIn", ColumnKind::DateTime},
    {"FMixOut", ColumnKind::DateTime},
    {"FAbort", ColumnKind::DateTime},
    {"FIntro", ColumnKind::DateTime},
    {"FOutro", ColumnKind::DateTime},
    {"FProtect", ColumnKind::DateTime},
    {"FStartVol", ColumnKind::Integer},
    {"FEndVol", ColumnKind::Integer},
    {"FDateAdd", ColumnKind::DateTime},
    {"FNoAutoMix", ColumnKind::Boolean},
}};

// The listed column of that name, compared ignoring ASCII case as SQL does; nullptr if unlisted.
const SongColumn* FindSongColumn(std::string_view name);

// ASCII case-insensitive equality of two column names.
bool SameColumnName(std::string_view a, std::string_view b);

}  // namespace kvx
