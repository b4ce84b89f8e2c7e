#pragma once
// The ESR exchange file: INI text in CP1251 with one section "Songs", keys named after a song
// field and the song's number (Path12, Title12, ...), and two closing keys "FilesOnThisDir" and
// "Count".

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/song_data.h"
#include "common/song_path.h"
#include "fileops/file_ops.h"

namespace kvx {

namespace fs = std::filesystem;

// Where the export put the songs' files, as the ESR file tells the import: the value is its
// "FilesOnThisDir". None: no copies, the files stay in the music folder; Flat: beside the ESR
// file under their own names; Tree: beside it under their song paths.
enum class CopyMode : std::int32_t { None = -1, Flat = 0, Tree = 1 };

// The copy mode a "FilesOnThisDir" value names; none for any other value.
std::optional<CopyMode> CopyModeOf(std::int32_t filesOnThisDir);

// Where the copy of the song `songPath` lies below `folder` (the export's destination, the ESR
// file's folder on import): Flat under the path's file name, Tree at the path. Nullopt for None,
// a path without a file name, or a path the resolver refuses. `listed` as PathResolver::Join
// gives it: whether the copy is there.
std::optional<fs::path> CopyPlace(PathResolver& resolver, const fs::path& folder, CopyMode mode,
                                  std::string_view songPath, bool* listed = nullptr);

// Writes an ESR file as a stream of lines, through `ops`. The file is made (replacing one
// present) with the first key; each call's lines reach the file before it returns, so after an
// error the file holds every song written until then. Errors throw std::runtime_error("Unable to
// write to <file>").
class EsrWriter {
 public:
  explicit EsrWriter(fs::path file, FileOps& ops = RealFileOps());

  // The keys of song N: Path, Title, Artist always; Style, Category, Mood, Sex, Language,
  // DayPart when not empty; Mixs, the short mix string.
  void OutIniData(std::int32_t N, const TSongData& song);
  // The closing keys, then the file is closed.
  void Close(std::int32_t filesOnThisDir, std::int32_t count);
  void Close(CopyMode mode, std::int32_t count) { Close(static_cast<std::int32_t>(mode), count); }

  const fs::path& file() const { return file_; }

 private:
  void put(const std::string& lines);

  fs::path file_;
  FileOps& ops_;
  bool started_ = false;
  std::uint64_t size_ = 0;  // bytes written so far
  std::string buffer_;
};

// Reads an ESR file once into memory; songs are then read without touching the file again.
// Reads what the writer produces and what other tools write by the profile-file rules: CP1251,
// or UTF-16 LE or UTF-8 after a byte-order mark (converted to CP1251), with lines ending in
// CR LF, LF or CR alone. Beside the file's bytes it keeps about 16 bytes per key.
class EsrReader {
 public:
  // Throws std::runtime_error when the file cannot be read or is not a regular file.
  static EsrReader Open(const fs::path& file);
  // The same from the file's bytes.
  static EsrReader Parse(std::string bytes);

  std::int32_t FilesOnThisDir() const;  // -1 when missing or not a number
  std::int32_t Count() const;           // 0 when missing or not a number

  // Resets the song and reads song N into it: path (upper-cased), title, the other texts
  // (DayPart `missingDayPart` when its key is missing: the import's "*"), then the mix string.
  // False when the song has no path or no title; the song is then skipped.
  bool ReadSong(std::int32_t N, TSongData& song, std::string_view missingDayPart = "*") const;

  // The song numbers 1..upTo that have any key, ascending.
  std::vector<std::int32_t> SongNumbers(std::int32_t upTo) const;

 private:
  // Small, as a large file has millions of them: the value as its place in data_.
  struct SongKey {
    std::uint64_t offset : 40;
    std::uint64_t length : 16;  // values are cut to far less
    std::uint64_t field : 8;
    std::int32_t number;
  };
  std::string_view valueOf(const SongKey& key) const {
    return std::string_view(*data_).substr(key.offset, key.length);
  }

  EsrReader() = default;
  std::int32_t integerKey(std::string_view name, std::int32_t def) const;

  std::shared_ptr<const std::string> data_;  // the values point into it
  std::vector<SongKey> songKeys_;            // sorted by number, then field, first in file first
  std::vector<std::pair<std::string_view, std::string_view>> otherKeys_;  // file order
};

}  // namespace kvx
