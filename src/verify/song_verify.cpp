/*
 * Compares the song data that an ESR file or MP3 tags carry with the song table's rows.
 * VerifyEsrSongs and VerifyTagSongs each build one SongVerifier and read song after song into a
 * reused TSongData. Each song goes to Check, or to NoSongData when the read fails. Check finds the
 * row, loads it into the verifier's own row_ and compares each carried field as text, handing
 * every mismatch to the sink while counting in the summary. MillisecondsText gives the time form
 * used both for comparing and for reporting.
 */
#include "verify/song_verify.h"

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/fill_data_file.h"
#include "base/song_fields.h"
#include "base/store_song.h"
#include "common/date_time.h"
#include "common/enum_names.h"
#include "common/song_path.h"
#include "tags/song_tags.h"

namespace kvx {
namespace {

// A field as text: two values are the same exactly when their texts are.
std::string FieldText(const SongField& field, const TSongData& song) {
  // Bools become "true"/"false", integers decimal, and doubles go through MillisecondsText, so
  // times agree when they round to the same millisecond; any other value gives its own text.
  return VisitField(field, song, [&](const auto& value) -> std::string {
    using T = std::remove_cvref_t<decltype(value)>;
    if constexpr (std::is_same_v<T, bool>)
      return value ? "true" : "false";
    else if constexpr (std::is_same_v<T, std::int32_t>)
      return std::to_string(value);
    else if constexpr (std::is_same_v<T, double>)
      return MillisecondsText(value);
    else
      return value.str();
  });
}

// The ESR file holds the texts under keys of their own and the rest in the short mix string; a
// tag holds title, artist and style in frames and the rest in the long one. Neither holds the
// path, which finds the row, nor the date the song entered the base.
bool Carried(const SongField& field) { return &field != &kPathField && &field != &kDateAddField; }

// Left empty in an ESR file, it stands for the default day part the table holds.
constexpr const SongField& kDayPartField = SongFieldOf(&TSongData::DayPart);

// Tells a file that opens but holds no song data from one that cannot be read at all. The
// error_code overload keeps is_regular_file from throwing.
bool Readable(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec) && std::ifstream(file, std::ios::binary).is_open();
}

}  // namespace

// ListedInOrder is asserted at compile time, so entries must follow the enum's order.
constexpr EnumName<DifferenceKind> kDifferenceKinds[] = {
    {DifferenceKind::Field, "field", "не совпадает с таблицей"},
    {DifferenceKind::NotInTable, "not-in-table", "нет в таблице песен"},
    {DifferenceKind::NoSongData, "no-song-data", "нет данных песни"},
};
static_assert(ListedInOrder(kDifferenceKinds));

const char* DifferenceKindText(DifferenceKind kind) { return EnumText(kDifferenceKinds, kind); }

const char* DifferenceKindKey(DifferenceKind kind) { return EnumKey(kDifferenceKinds, kind); }

// Rounds to whole milliseconds, then writes seconds with trailing zeros dropped. For example,
// 215.3 gives 215300 ms, so "215" plus ".3". A non-finite result falls back to std::to_string of
// the input.
std::string MillisecondsText(double seconds) {
  const double ms = WholeMilliseconds(seconds);
  if (!std::isfinite(ms)) return std::to_string(seconds);
  const auto whole = static_cast<long long>(ms);
  // Negating in unsigned arithmetic keeps the most negative value from overflowing.
  const unsigned long long magnitude =
      whole < 0 ? 0ULL - static_cast<unsigned long long>(whole) : whole;
  std::string text = (whole < 0 ? "-" : "") + std::to_string(magnitude / 1000);
  if (unsigned fraction = magnitude % 1000; fraction != 0) {
    // Adding 1000 and dropping the first digit pads the fraction to three digits. Fraction 5 gives
    // "1005", then "005", and stays "005"; fraction 300 gives "300", trimmed to "3".
    std::string digits = std::to_string(1000 + fraction).substr(1);
    // The fraction is non-zero here, so a non-'0' digit exists and find_last_not_of never returns
    // npos.
    digits.erase(digits.find_last_not_of('0') + 1);
    text += "." + digits;
  }
  return text;
}

SongVerifier::SongVerifier(SongTable& table, DifferenceSink each, std::string_view defaultDayPart)
    : table_(table), each_(std::move(each)), defaultDayPart_(defaultDayPart) {
  RequireSongColumns(table_);
}

// The exact path is tried first. The table's form is looked up only when it differs, which saves a
// second identical lookup. An empty path matches no row.
bool SongVerifier::locate(std::string_view path) {
  if (path.empty()) return false;
  if (table_.Locate(path)) return true;
  const std::string tableForm = TableSongPath(path);
  return tableForm != path && table_.Locate(tableForm);
}

void SongVerifier::counted(const SongDifference& where) {
  // A difference with no file counts as an ESR song; one with a file counts as a tag.
  ++(where.file.empty() ? summary_.esrSongs : summary_.tags);
}

void SongVerifier::Check(const TSongData& carried, SongDifference where) {
  counted(where);
  where.path = carried.Path.str();
  // A song with no row counts as differing once and is reported with only its path.
  if (!locate(carried.Path)) {
    ++summary_.differing;
    where.kind = DifferenceKind::NotInTable;
    each_(where);
    return;
  }
  // Loads the located row into row_, which is reused from song to song.
  FillDataFile(table_, row_);
  bool differs = false;
  where.kind = DifferenceKind::Field;
  // Each mismatching field is reported on its own, but the song is counted as differing only once.
  for (const SongField& field : kSongFields) {
    if (!Carried(field)) continue;
    std::string inFile = FieldText(field, carried);
    std::string inTable = FieldText(field, row_);
    if (inFile == inTable) continue;
    // An empty carried day part also matches the default. With a tag the default is empty, so this
    // case adds nothing there.
    if (&field == &kDayPartField && inFile.empty() && inTable == defaultDayPart_) continue;
    differs = true;
    where.field = field.name;
    where.inFile = std::move(inFile);
    where.inTable = std::move(inTable);
    each_(where);
  }
  if (differs) ++summary_.differing;
}

void SongVerifier::NoSongData(SongDifference where) {
  counted(where);
  ++summary_.differing;
  where.kind = DifferenceKind::NoSongData;
  each_(where);
}

VerifySummary VerifyEsrSongs(SongTable& table, const EsrReader& esr, const DifferenceSink& each) {
  // "*" is the default day part stored for ESR songs, so an ESR song with no DayPart matches a row
  // holding "*".
  SongVerifier verifier(table, each, "*");
  TSongData song;
  for (std::int32_t N : esr.SongNumbers(esr.Count())) {
    SongDifference where;
    where.number = N;
    if (esr.ReadSong(N, song, "")) {
      verifier.Check(song, std::move(where));
    } else {
      where.path = song.Path.str();
      verifier.NoSongData(std::move(where));
    }
  }
  return verifier.summary();
}

VerifySummary VerifyTagSongs(SongTable& table, const std::vector<fs::path>& files,
                             const DifferenceSink& each) {
  SongVerifier verifier(table, each);
  TSongData song;
  for (const fs::path& file : files) {
    SongDifference where;
    where.file = file;
    // Without the reset, a tag lacking a field would carry the previous file's value.
    song.Reset();
    if (ReadTAGFile(file, song)) {
      verifier.Check(song, std::move(where));
      continue;
    }
    // A readable file without song data is only a NoSongData difference. A file that cannot be
    // read aborts the whole check, and the counts so far are lost.
    if (!Readable(file)) throw std::runtime_error("Не удалось прочитать файл " + file.string());
    where.path = song.Path.str();
    verifier.NoSongData(std::move(where));
  }
  return verifier.summary();
}

}  // namespace kvx
