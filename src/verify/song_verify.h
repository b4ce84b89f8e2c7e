#pragma once
// Checks what an ESR file or the tags of MP3 files carry of each song against the song table's
// row of that song, field by field. Differences are handed over one by one as they are found, so
// that a check of any number of songs holds no list of them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/song_data.h"
#include "base/song_table.h"
#include "formats/esr_file.h"

namespace kvx {

namespace fs = std::filesystem;

enum class DifferenceKind {
  Field,       // a field the file carries differs from the table's
  NotInTable,  // no row has the song's path
  NoSongData,  // the file holds no song there: an ESR song without path or title, a tag without
               // title, artist, path or mix text
};
// A short Russian description of a kind, and a stable key for scripts ("not-in-table", ...).
const char* DifferenceKindText(DifferenceKind kind);
const char* DifferenceKindKey(DifferenceKind kind);

struct SongDifference {
  DifferenceKind kind = DifferenceKind::Field;
  std::int32_t number = 0;  // the song's number in the ESR file; 0 for a tag
  fs::path file;            // the MP3 file whose tag it is; empty for an ESR song
  std::string path;         // the song's path as the file gives it (CP1251)
  std::string_view field;   // Field: the song record's field name ("Time")
  std::string inFile;       // Field: the value the file carries, as text (CP1251)
  std::string inTable;      // Field: the table's value
};

struct VerifySummary {
  std::int64_t esrSongs = 0;   // songs of an ESR file looked at
  std::int64_t tags = 0;       // tags looked at
  std::int64_t differing = 0;  // of both, those with at least one difference

  std::int64_t checked() const { return esrSongs + tags; }
  VerifySummary& operator+=(const VerifySummary& other) {
    esrSongs += other.esrSongs;
    tags += other.tags;
    differing += other.differing;
    return *this;
  }
};

using DifferenceSink = std::function<void(const SongDifference&)>;

// Compares the song `carried`, as a file carries it, with the table's row of its path, in every
// field that an ESR file and a tag carry: all but the path, which is the key, and the date added,
// which neither holds. Texts compare byte for byte, times to the millisecond. The row is the one
// whose FPath is the carried path exactly, else the one whose FPath is that path in the table's
// form (where an import would store the song).
class SongVerifier {
 public:
  // Checks every column it reads first, throwing the table's error for a missing one. A song
  // carried without a part of the day also matches a row holding `defaultDayPart`, what the
  // import stores for it ("*" from an ESR file, nothing more from a tag).
  SongVerifier(SongTable& table, DifferenceSink each, std::string_view defaultDayPart = {});

  // `where` names the song: its number in an ESR file, or its tag's file (the path, kind and
  // field are filled in here).
  void Check(const TSongData& carried, SongDifference where);
  // A song of the file that holds no song data.
  void NoSongData(SongDifference where);

  const VerifySummary& summary() const { return summary_; }

 private:
  bool locate(std::string_view path);
  void counted(const SongDifference& where);

  SongTable& table_;
  DifferenceSink each_;
  std::string defaultDayPart_;
  TSongData row_;
  VerifySummary summary_;
};

// Every song of the ESR file numbered 1 to its "Count" that has keys. A song without a "DayPart"
// key carries an empty part of the day, for which the writer leaves the key out, and so matches
// a row whose part of the day is empty or the import's "*".
VerifySummary VerifyEsrSongs(SongTable& table, const EsrReader& esr, const DifferenceSink& each);

// The song data of each file's tag. Throws std::runtime_error when a file cannot be read at all.
VerifySummary VerifyTagSongs(SongTable& table, const std::vector<fs::path>& files,
                             const DifferenceSink& each);

// A time as the carriers hold it: whole milliseconds, written as seconds ("215.3", "0.001", "0").
std::string MillisecondsText(double seconds);

}  // namespace kvx
