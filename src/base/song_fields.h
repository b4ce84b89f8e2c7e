#pragma once
// The one list of the song record's fields: for each its member, its name (the song's JSON key
// and the label it is shown with), its column of the song table and how both hold it. Whatever
// goes through a song field by field (a row read or written, a new table's columns, JSON, the
// terminal, a check against the table) walks this list rather than naming the fields.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/song_data.h"

namespace kvx {

// How the record holds a field: a text, a length of time in seconds (a time of day in the
// table), a date-time as the table holds it, a 32-bit integer, a boolean.
enum class FieldKind { Text, Seconds, DateTime, Integer, Boolean };

// How a column of the song table holds a field.
enum class ColumnKind { Text, DateTime, Integer, Boolean };

// The record's member of a field, of the member's own type.
using SongMember = std::variant<FixedText<255> TSongData::*, FixedText<48> TSongData::*,
                                FixedText<32> TSongData::*, double TSongData::*,
                                std::int32_t TSongData::*, bool TSongData::*>;

struct SongField {
  std::string_view name;  // the member's name
  SongMember member;
  FieldKind kind;
  std::string_view column;  // of the song table
  // The field's place when a row is read into the record or written from it: the fields set
  // before a missing column stay set.
  std::size_t rowStep;
  // The column's place in a new song table.
  std::size_t columnPlace;
  std::size_t capacity;  // of a text, in bytes; 0 for the others

  constexpr SongField(std::string_view name, SongMember member, FieldKind kind,
                      std::string_view column, std::size_t rowStep, std::size_t columnPlace)
      : name(name),
        member(member),
        kind(kind),
        column(column),
        rowStep(rowStep),
        columnPlace(columnPlace),
        capacity(std::visit(
            [](auto m) -> std::size_t {
              using T = std::remove_cvref_t<decltype(TSongData{}.*m)>;
              if constexpr (std::is_arithmetic_v<T>)
                return 0;
              else
                return T::capacity();
            },
            member)) {}
};

// In the record's declared order, which is the order a song is shown in.
inline constexpr std::array<SongField, 23> kSongFields{{
    // name, member, kind, column, row step, column place
    {"Path", &TSongData::Path, FieldKind::Text, "FPath", 1, 0},
    {"Artist", &TSongData::Artist, FieldKind::Text, "FArtist", 2, 2},
    {"Title", &TSongData::Title, FieldKind::Text, "FName", 3, 1},
    {"Category", &TSongData::Category, FieldKind::Text, "FCategory", 0, 3},
    {"Style", &TSongData::Style, FieldKind::Text, "FStyle", 4, 4},
    {"Mood", &TSongData::Mood, FieldKind::Text, "FMood", 5, 5},
    {"Sex", &TSongData::Sex, FieldKind::Text, "FSex", 6, 6},
    {"Language", &TSongData::Language, FieldKind::Text, "FLanguage", 8, 8},
    {"DayPart", &TSongData::DayPart, FieldKind::Text, "FDayPart", 7, 7},
    {"Time", &TSongData::Time, FieldKind::Seconds, "FTime", 9, 9},
    {"StartTime", &TSongData::StartTime, FieldKind::Seconds, "FStartTime", 15, 10},
    {"FadeInLen", &TSongData::FadeInLen, FieldKind::Seconds, "FFadeInLen", 17, 11},
    {"FadeOutLen", &TSongData::FadeOutLen, FieldKind::Seconds, "FFadeOutLen", 18, 12},
    {"MixIn", &TSongData::MixIn, FieldKind::Seconds, "FMixIn", 20, 13},
    {"MixOut", &TSongData::MixOut, FieldKind::Seconds, "FMixOut", 19, 14},
    {"Abort", &TSongData::Abort, FieldKind::Seconds, "FAbort", 16, 15},
    {"Intro", &TSongData::Intro, FieldKind::Seconds, "FIntro", 10, 16},
    {"Outro", &TSongData::Outro, FieldKind::Seconds, "FOutro", 11, 17},
    {"Protect", &TSongData::Protect, FieldKind::Seconds, "FProtect", 12, 18},
    {"StartVol", &TSongData::StartVol, FieldKind::Integer, "FStartVol", 13, 19},
    {"EndVol", &TSongData::EndVol, FieldKind::Integer, "FEndVol", 14, 20},
    {"DateAdd", &TSongData::DateAdd, FieldKind::DateTime, "FDateAdd", 21, 21},
    {"NoAutoMix", &TSongData::NoAutoMix, FieldKind::Boolean, "FNoAutoMix", 22, 22},
}};

// The field of a member; not a constant expression for a member the list lacks.
constexpr const SongField& SongFieldOf(SongMember member) {
  for (const SongField& field : kSongFields)
    if (field.member == member) return field;
  throw "not a field of the song record";
}

// The path, the key a song's row is found by.
inline constexpr const SongField& kPathField = SongFieldOf(&TSongData::Path);
// The date the song entered the base: the table's own, not carried by a song's other forms.
inline constexpr const SongField& kDateAddField = SongFieldOf(&TSongData::DateAdd);

// The place of `field` in kSongFields.
constexpr std::size_t SongFieldIndex(const SongField& field) {
  return static_cast<std::size_t>(&field - kSongFields.data());
}

namespace detail {
// The fields ordered by `place`, which must give each field its own place below the count.
template <std::size_t SongField::*Place>
constexpr std::array<const SongField*, kSongFields.size()> FieldsBy() {
  std::array<const SongField*, kSongFields.size()> out{};
  for (const SongField& field : kSongFields) {
    if (out.at(field.*Place) != nullptr) throw "two fields in one place";
    out.at(field.*Place) = &field;
  }
  return out;
}
}  // namespace detail

// The fields in the order a row is read into the record and written from it.
inline constexpr auto kSongFieldsByRowStep = detail::FieldsBy<&SongField::rowStep>();
// The fields in the order of a new song table's columns.
inline constexpr auto kSongFieldsByColumnPlace = detail::FieldsBy<&SongField::columnPlace>();

// Calls `f` with a reference to the field's member of `song`, of the member's own type
// (FixedText<N>, double, std::int32_t or bool).
template <typename Song, typename F>
requires std::is_same_v<std::remove_const_t<Song>, TSongData>
decltype(auto) VisitField(const SongField& field, Song& song, F&& f) {
  return std::visit([&](auto member) -> decltype(auto) { return f(song.*member); }, field.member);
}

// The kind of column that holds a field of `kind`.
constexpr ColumnKind ColumnKindOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text:
      return ColumnKind::Text;
    case FieldKind::Seconds:
    case FieldKind::DateTime:
      return ColumnKind::DateTime;
    case FieldKind::Integer:
      return ColumnKind::Integer;
    case FieldKind::Boolean:
      return ColumnKind::Boolean;
  }
  return ColumnKind::Text;
}

}  // namespace kvx
