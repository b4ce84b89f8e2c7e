#include "formats/esr_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/profile_text.h"
#include "common/upper_text.h"
#include "formats/mix_string.h"

namespace kvx {
namespace {

constexpr std::string_view kSection = "Songs";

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

}  // namespace

// ---- writer

EsrWriter::EsrWriter(fs::path file) : file_(std::move(file)) {}

void EsrWriter::put(const std::string& lines) {
  if (!out_.is_open()) {
    out_.open(file_, std::ios::binary | (started_ ? std::ios::app : std::ios::trunc));
    if (!out_) throw std::runtime_error("Unable to write to " + file_.string());
    if (!started_) {
      std::string header;
      AppendSectionLine(header, kSection);
      out_ << header;
      started_ = true;
    }
  }
  out_ << lines;
  out_.flush();
  if (!out_) throw std::runtime_error("Unable to write to " + file_.string());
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
  AppendKeyLine(buffer_, keyName(kMixs, N), MixSTRFormer(song, false));
  put(buffer_);
}

void EsrWriter::Close(std::int32_t filesOnThisDir, std::int32_t count) {
  buffer_.clear();
  AppendKeyLine(buffer_, "FilesOnThisDir", std::to_string(filesOnThisDir));
  AppendKeyLine(buffer_, "Count", std::to_string(count));
  put(buffer_);
  out_.close();
  if (out_.fail()) throw std::runtime_error("Unable to write to " + file_.string());
}

// ---- reader

EsrReader EsrReader::Open(const fs::path& file) {
  std::error_code ec;
  std::ifstream in;
  if (!fs::is_directory(file, ec)) in.open(file, std::ios::binary);
  if (!in.is_open()) throw std::runtime_error("Не удалось прочитать файл " + file.string());
  std::string data;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) {
    data.resize(static_cast<std::size_t>(size));
    in.read(data.data(), size);
    data.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw std::runtime_error("Не удалось прочитать файл " + file.string());
  return Parse(std::move(data));
}

EsrReader EsrReader::Parse(std::string bytes) {
  EsrReader reader;
  auto data = std::make_shared<const std::string>(std::move(bytes));
  reader.data_ = data;
  ForEachLineOfSection(*data, kSection, [&](const ProfileLine& line, const ProfileSpan&) {
    if (line.kind != ProfileLine::Kind::kKey) return;
    if (auto key = songKeyOf(line.name))
      reader.songKeys_.push_back({key->second, key->first, line.value});
    else
      reader.otherKeys_.emplace_back(line.name, line.value);
  });
  // Keeps the file order among equal keys, so that the first of duplicates comes first.
  auto before = [](const SongKey& a, const SongKey& b) {
    return a.number != b.number ? a.number < b.number : a.field < b.field;
  };
  if (!std::is_sorted(reader.songKeys_.begin(), reader.songKeys_.end(), before))
    std::stable_sort(reader.songKeys_.begin(), reader.songKeys_.end(), before);
  return reader;
}

std::int32_t EsrReader::integerKey(std::string_view name, std::int32_t def) const {
  for (const auto& [key, value] : otherKeys_)
    if (ProfileNamesEqual(key, name)) return ParseProfileInteger(value).value_or(def);
  return def;
}

std::int32_t EsrReader::FilesOnThisDir() const { return integerKey("FilesOnThisDir", -1); }

std::int32_t EsrReader::Count() const { return integerKey("Count", 0); }

bool EsrReader::ReadSong(std::int32_t N, TSongData& song) const {
  song.Reset();
  // The song's keys lie together, by field, the first of duplicates first.
  std::array<std::optional<std::string_view>, kFieldCount> values;
  auto it = std::lower_bound(songKeys_.begin(), songKeys_.end(), N,
                             [](const SongKey& k, std::int32_t n) { return k.number < n; });
  for (; it != songKeys_.end() && it->number == N; ++it)
    if (!values[it->field]) values[it->field] = it->value;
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
  song.DayPart = text(kDayPart, "*");
  MixSTRReader(text(kMixs), song);
  return true;
}

std::vector<std::int32_t> EsrReader::SongNumbers(std::int32_t upTo) const {
  std::vector<std::int32_t> numbers;
  for (const SongKey& key : songKeys_) {
    if (key.number > upTo) break;
    if (numbers.empty() || numbers.back() != key.number) numbers.push_back(key.number);
  }
  return numbers;
}

}  // namespace kvx
