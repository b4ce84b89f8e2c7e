/*
 * Writes and reads ESR files. EsrWriter builds each song's keys into a reused buffer, and put
 * writes the first batch with the section line through WriteFile, then appends each later batch at
 * the tracked size through WriteAt. EsrReader converts the bytes to CP1251 lines and keeps them in
 * one shared string. It stores song keys as compact offset records sorted by number and field, and
 * other keys as views in file order. ReadSong then binary-searches one song's keys.
 */
#include "formats/esr_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/cp1251.h"
#include "common/profile_text.h"
#include "common/upper_text.h"
#include "fileops/whole_file.h"
#include "formats/mix_string.h"

namespace kvx {
namespace {

constexpr std::string_view kSection = "Songs";

// The order matters: keys of one song sort by it, it indexes kFieldNames and ReadSong's values,
// and it must fit SongKey's 8-bit field.
enum Field : std::uint8_t {
  kPath,
  kTitle,
  kArtist,
  kStyle,
  kCategory,
  kMood,
  kSex,
  kLanguage,
  kDayPart,
  kMixs,
  kFieldCount
};
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "Path", "Title", "Artist", "Style", "Category", "Mood", "Sex", "Language", "DayPart", "Mixs"};

std::string keyName(Field field, std::int32_t N) {
  return std::string(kFieldNames[field]) + std::to_string(N);
}

// Splits a key name into a song field and a number as the writer forms them (decimal, no
// leading zero, no sign); nullopt for any other name.
std::optional<std::pair<Field, std::int32_t>> songKeyOf(std::string_view name) {
  // Digits are taken from the end: "Path12" gives Path and 12, while "Path", "Path0", "Path012"
  // and numbers too large for from_chars give nullopt and fall into the other keys.
  std::size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  std::string_view number = name.substr(digits);
  if (number.empty() || number.front() == '0') return std::nullopt;
  std::int32_t N = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), N);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  std::string_view prefix = name.substr(0, digits);
  for (std::uint8_t f = 0; f < kFieldCount; ++f)
    if (ProfileNamesEqual(prefix, kFieldNames[f])) return std::pair{static_cast<Field>(f), N};
  return std::nullopt;
}

// The text in CP1251: a UTF-16 LE or UTF-8 text after its byte-order mark is converted, the
// UTF-16 one in place. A CR not followed by LF becomes LF, so that lines ending in CR alone
// are lines too.
void ToCp1251Lines(std::string& bytes) {
  // Two bytes make one unit and an odd last byte is dropped; each unit yields at most one byte, so
  // writing at out never overtakes the unread input.
  if (bytes.starts_with("\xFF\xFE")) {
    std::size_t out = 0;
    bool afterHigh = false;  // the unit before was the first half of a surrogate pair
    for (std::size_t in = 2; in + 1 < bytes.size(); in += 2) {
      auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[in]) |
                                        static_cast<unsigned char>(bytes[in + 1]) << 8);
      bool low = unit >= 0xDC00 && unit <= 0xDFFF;
      // A surrogate pair is one character outside CP1251: one "?".
      if (!(afterHigh && low)) bytes[out++] = Cp1251FromUnit(unit);
      afterHigh = unit >= 0xD800 && unit <= 0xDBFF;
    }
    bytes.resize(out);
    bytes.shrink_to_fit();
  } else if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes = Utf8ToCp1251(std::string_view(bytes).substr(3));
  }
  // "a\rb" becomes "a\nb" and a final CR becomes LF, while the CR of a CR LF pair stays.
  for (std::size_t i = bytes.find('\r'); i != std::string::npos; i = bytes.find('\r', i + 1))
    if (i + 1 == bytes.size() || bytes[i + 1] != '\n') bytes[i] = '\n';
}

}  // namespace

// ---- writer

EsrWriter::EsrWriter(fs::path file, FileOps& ops) : file_(std::move(file)), ops_(ops) {}

void EsrWriter::put(const std::string& lines) {
  FileResult result;
  // The first call creates the file with the section line, and later calls append at size_, so
  // nothing written is held back in memory.
  if (!started_) {
    std::string first;
    AppendSectionLine(first, kSection);
    first += lines;
    result = ops_.WriteFile(file_, first);
    size_ = first.size();
    started_ = true;
  } else {
    result = ops_.WriteAt(file_, size_, lines);
    size_ += lines.size();
  }
  if (!result) throw std::runtime_error(WithCause("Unable to write to " + file_.string(), result));
}

void EsrWriter::OutIniData(std::int32_t N, const TSongData& song) {
  buffer_.clear();
  AppendKeyLine(buffer_, keyName(kPath, N), song.Path);
  AppendKeyLine(buffer_, keyName(kTitle, N), song.Title);
  AppendKeyLine(buffer_, keyName(kArtist, N), song.Artist);
  const std::pair<Field, std::string_view> optional[] = {
      {kStyle, song.Style}, {kCategory, song.Category}, {kMood, song.Mood},
      {kSex, song.Sex},     {kLanguage, song.Language}, {kDayPart, song.DayPart}};
  for (const auto& [field, text] : optional)
    if (!text.empty()) AppendKeyLine(buffer_, keyName(field, N), text);
  // The mix string is formed without its texts, as they are written above as keys of their own.
  AppendKeyLine(buffer_, keyName(kMixs, N), MixSTRFormer(song, false));
  put(buffer_);
}

void EsrWriter::Close(std::int32_t filesOnThisDir, std::int32_t count) {
  buffer_.clear();
  AppendKeyLine(buffer_, "FilesOnThisDir", std::to_string(filesOnThisDir));
  AppendKeyLine(buffer_, "Count", std::to_string(count));
  put(buffer_);
}

// ---- reader

EsrReader EsrReader::Open(const fs::path& file) {
  FileBytes read = ReadWholeFile(file);
  const int error = read.result.error().value();
  // These codes are checked before the general failure so that a folder or device gets its own
  // message.
  if (error == EINVAL || error == EISDIR)
    throw std::runtime_error("Не является обычным файлом: " + file.string());
  if (!read)
    throw std::runtime_error(WithCause("Не удалось прочитать файл " + file.string(), read.result));
  return Parse(std::move(read.bytes));
}

EsrReader EsrReader::Parse(std::string bytes) {
  ToCp1251Lines(bytes);
  EsrReader reader;
  // The bytes live behind a shared pointer so their address stays fixed when the reader is moved
  // or copied, keeping the views in otherKeys_ valid.
  auto data = std::make_shared<const std::string>(std::move(bytes));
  reader.data_ = data;
  // One key a line at most: reserved once instead of grown by doubling.
  reader.songKeys_.reserve(static_cast<std::size_t>(std::count(data->begin(), data->end(), '\n')) +
                           1);
  ForEachLineOfSection(*data, kSection, [&](const ProfileLine& line, const ProfileSpan&) {
    if (line.kind != ProfileLine::Kind::kKey) return;
    if (auto key = songKeyOf(line.name)) {
      SongKey k{};
      k.offset = static_cast<std::uint64_t>(line.value.data() - data->data());
      k.length = line.value.size();
      k.field = key->first;
      k.number = key->second;
      reader.songKeys_.push_back(k);
    } else {
      reader.otherKeys_.emplace_back(line.name, line.value);
    }
  });
  // Keeps the file order among equal keys, so that the first of duplicates comes first.
  auto before = [](const SongKey& a, const SongKey& b) {
    // Song 3's keys sort as Path3, Title3, Artist3 and on by field; when the file is already in
    // that order, as the writer's output is for ascending song numbers, the sort is skipped.
    return a.number != b.number ? a.number < b.number : a.field < b.field;
  };
  if (!std::is_sorted(reader.songKeys_.begin(), reader.songKeys_.end(), before))
    std::stable_sort(reader.songKeys_.begin(), reader.songKeys_.end(), before);
  return reader;
}

std::int32_t EsrReader::integerKey(std::string_view name, std::int32_t def) const {
  // Only the first key of that name counts: when its value is not a number the default is
  // returned, even if a later duplicate would parse.
  for (const auto& [key, value] : otherKeys_)
    if (ProfileNamesEqual(key, name)) return ParseProfileInteger(value).value_or(def);
  return def;
}

std::optional<CopyMode> CopyModeOf(std::int32_t filesOnThisDir) {
  if (filesOnThisDir < static_cast<std::int32_t>(CopyMode::None) ||
      filesOnThisDir > static_cast<std::int32_t>(CopyMode::Tree))
    return std::nullopt;
  return static_cast<CopyMode>(filesOnThisDir);
}

std::optional<fs::path> CopyPlace(PathResolver& resolver, const fs::path& folder, CopyMode mode,
                                  std::string_view songPath, bool* listed) {
  switch (mode) {
    case CopyMode::Flat:
      // A Flat copy needs a file name; a path without one falls through to nullopt.
      if (std::string_view name = SongFileName(songPath); !name.empty())
        return resolver.Join(folder, name, listed);
      break;
    case CopyMode::Tree:
      return resolver.Join(folder, songPath, listed);
    case CopyMode::None:
      break;
  }
  return std::nullopt;
}

std::int32_t EsrReader::FilesOnThisDir() const { return integerKey("FilesOnThisDir", -1); }

std::int32_t EsrReader::Count() const { return integerKey("Count", 0); }

bool EsrReader::ReadSong(std::int32_t N, TSongData& song, std::string_view missingDayPart) const {
  song.Reset();
  // The song's keys lie together, by field, the first of duplicates first.
  std::array<std::optional<std::string_view>, kFieldCount> values;
  // All keys are sorted by number, so song N's keys start at lower_bound and run while the number
  // matches; the first value per field wins.
  auto it = std::lower_bound(songKeys_.begin(), songKeys_.end(), N,
                             [](const SongKey& k, std::int32_t n) { return k.number < n; });
  for (; it != songKeys_.end() && it->number == N; ++it)
    if (!values[it->field]) values[it->field] = valueOf(*it);
  auto text = [&](Field field, std::string_view def = {}) { return values[field].value_or(def); };
  song.Path = UpperText(text(kPath));
  if (song.Path.empty()) return false;
  song.Title = text(kTitle);
  if (song.Title.empty()) return false;
  song.Artist = text(kArtist);
  song.Style = text(kStyle);
  song.Category = text(kCategory);
  song.Mood = text(kMood);
  song.Sex = text(kSex);
  song.Language = text(kLanguage);
  song.DayPart = text(kDayPart, missingDayPart);
  // The mix string is read last, so any CT, MD, SX, LN or DP inside it overrides the separate keys
  // read above.
  MixSTRReader(text(kMixs), song);
  return true;
}

std::vector<std::int32_t> EsrReader::SongNumbers(std::int32_t upTo) const {
  std::vector<std::int32_t> numbers;
  for (const SongKey& key : songKeys_) {
    // Numbers only rise along the sorted keys, so the loop can stop at the first one beyond upTo,
    // and duplicates are always adjacent; songKeyOf accepts no zero or sign, so every number is at
    // least 1.
    if (key.number > upTo) break;
    if (numbers.empty() || numbers.back() != key.number) numbers.push_back(key.number);
  }
  return numbers;
}

}  // namespace kvx
