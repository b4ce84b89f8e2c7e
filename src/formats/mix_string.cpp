/*
 * Forms and parses the mix string, a run of two-letter keys as "KEY=value " pairs. The former
 * writes times in whole milliseconds, volumes always, DA only when set and texts on request. The
 * reader trims the text, appends a blank and finds each '='. It takes the two characters before it
 * as the key and the value up to a blank, passing each pair to UndersandMixStr. MixReadState
 * records whether a volume key has passed, which makes a later "LN" the language instead of the
 * protect time.
 */
#include "formats/mix_string.h"

#include <limits>

#include "common/date_time.h"

namespace kvx {
namespace {

std::string_view trimControls(std::string_view s) {
  // Every byte up to 32, the blank included, counts as a control; CP1251 letters are above 127 as
  // unsigned.
  auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!s.empty() && isControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && isControl(s.back())) s.remove_suffix(1);
  return s;
}

std::string pair(std::string_view key, std::string_view value) {
  std::string out;
  out.reserve(key.size() + value.size() + 2);
  // Each pair ends in a blank, which the reader relies on to end non-text values.
  out.append(key).append("=").append(value).append(" ");
  return out;
}

int digitValue(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9')
    d = c - '0';
  else if (c >= 'a' && c <= 'f')
    d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    d = c - 'A' + 10;
  // A letter beyond the base is rejected: 'c' gives 12, so in base 10 it is -1.
  return d < base ? d : -1;
}

// The time keys in the order they are written; "LN" here is the protect time.
struct TimeKey {
  std::string_view key;
  double TSongData::*field;
};
// The array order is the written order, and LN sits before the volumes, which is what lets the
// reader tell it from the language key.
constexpr TimeKey kTimeKeys[] = {{"TM", &TSongData::Time},       {"IN", &TSongData::Intro},
                                 {"OU", &TSongData::Outro},      {"LN", &TSongData::Protect},
                                 {"AB", &TSongData::Abort},      {"FI", &TSongData::FadeInLen},
                                 {"FO", &TSongData::FadeOutLen}, {"ST", &TSongData::StartTime},
                                 {"MI", &TSongData::MixIn},      {"MO", &TSongData::MixOut}};

bool isUpperLatin(char c) { return c >= 'A' && c <= 'Z'; }

// The texts, and "LN" once it means the language: their values may hold blanks.
bool isTextKey(std::string_view key, const MixReadState& state) {
  return key == "CT" || key == "MD" || key == "SX" || key == "DP" ||
         (key == "LN" && state.pastVolumes);
}

// Where a text value ends: at the blank before the next key (two upper-case Latin letters and
// "="), else at the blank that ends the work text.
std::size_t textValueEnd(std::string_view rest) {
  // For "Pop Rock MD=Calm " the blank after "Pop" is followed by "Ro", not a key, while the blank
  // at 8 is followed by "MD=", so the value is "Pop Rock".
  for (std::size_t i = rest.find(' '); i != std::string_view::npos; i = rest.find(' ', i + 1)) {
    if (i + 3 < rest.size() && isUpperLatin(rest[i + 1]) && isUpperLatin(rest[i + 2]) &&
        rest[i + 3] == '=')
      return i;
  }
  // The rest always ends in the blank the reader appended, so it is never empty here and the value
  // is everything before that blank.
  return rest.size() - 1;
}

}  // namespace

std::string FormatTimeKey(std::string_view key, double seconds) {
  // Zero, negative and NaN times are all caught here, so the key is left out.
  if (!(seconds > 0)) return {};
  double product = WholeMilliseconds(seconds);
  // A time beyond the 64-bit range has no millisecond value; it is held at the largest one.
  constexpr double kLimit = 9223372036854775807.0;
  std::int64_t ms = product >= kLimit ? std::numeric_limits<std::int64_t>::max()
                                      : static_cast<std::int64_t>(product);
  return pair(key, std::to_string(ms));
}

std::string FormatIntKey(std::string_view key, std::int32_t value) {
  return pair(key, std::to_string(value));
}

std::string FormatTextKey(std::string_view key, std::string_view text) {
  std::string_view trimmed = trimControls(text);
  if (trimmed.empty()) return {};
  return pair(key, trimmed);
}

std::string MixSTRFormer(const TSongData& song, bool WithTexts) {
  std::string out;
  // VS and VE are always written, so a language "LN" after them is never taken for the protect
  // time.
  for (const TimeKey& t : kTimeKeys) out += FormatTimeKey(t.key, song.*t.field);
  out += FormatIntKey("VS", song.StartVol);
  out += FormatIntKey("VE", song.EndVol);
  if (song.NoAutoMix) out += FormatIntKey("DA", 1);
  if (WithTexts) {
    out += FormatTextKey("CT", song.Category);
    out += FormatTextKey("MD", song.Mood);
    out += FormatTextKey("SX", song.Sex);
    out += FormatTextKey("LN", song.Language);
    out += FormatTextKey("DP", song.DayPart);
  }
  return out;
}

std::int32_t MixValueNumber(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  int base = 10;
  // "$1F", "x1F" and "0x1F" all read as hex 31; a lone "0" stays decimal 0.
  if (i < value.size() && (value[i] == '$' || value[i] == 'x' || value[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < value.size() && value[i] == '0' &&
             (value[i + 1] == 'x' || value[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Beyond the 32-bit range (which the writer never produces) the number is held at its bound.
  constexpr std::int64_t kCap = std::int64_t{1} << 32;
  std::int64_t n = 0;
  std::size_t digits = 0;
  for (; i < value.size(); ++i, ++digits) {
    int d = digitValue(value[i], base);
    if (d < 0) break;
    n = n * base + d;
    // The running value is capped at 2^32 so it cannot overflow, then clamped to the 32-bit range,
    // e.g. "$FFFFFFFFF" gives the largest int32.
    if (n > kCap) n = kCap;
  }
  bool clean = digits > 0 && i == value.size();
  if (clean && negative) n = -n;
  if (n > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (n < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(n);
}

void UndersandMixStr(std::string_view key, std::string_view value, std::int32_t number,
                     TSongData& song, MixReadState& state) {
  if (key == "LN") {
    // The same key means two things: "LN=2000" before any volume sets Protect to 2.0 s, after one
    // it sets Language.
    if (state.pastVolumes)
      song.Language = value;
    else
      song.Protect = number / 1000.0;
    return;
  }
  for (const TimeKey& t : kTimeKeys) {
    if (key == t.key) {
      song.*t.field = number / 1000.0;
      return;
    }
  }
  if (key == "VS" || key == "VE") {
    (key == "VS" ? song.StartVol : song.EndVol) = number;
    state.pastVolumes = true;
  } else if (key == "DA") {
    // Only a positive DA sets the flag; "DA=0" leaves it as it was.
    if (number > 0) song.NoAutoMix = true;
  } else if (key == "CT") {
    song.Category = value;
  } else if (key == "MD") {
    song.Mood = value;
  } else if (key == "SX") {
    song.Sex = value;
  } else if (key == "DP") {
    song.DayPart = value;
  }
}

void MixSTRReader(std::string_view text, TSongData& song) {
  if (text.empty()) return;
  // The appended blank gives every value, the last included, a blank to end at.
  std::string work(trimControls(text));
  work += ' ';
  std::string_view rest = work;
  MixReadState state;
  while (!rest.empty()) {
    std::size_t eq = rest.find('=');
    if (eq == std::string_view::npos) break;
    // An '=' in the first two characters has no key before it and is skipped: "=5 TM=100" still
    // reads TM.
    if (eq < 2) {  // no room for a key
      rest.remove_prefix(eq + 1);
      continue;
    }
    // The key is whatever two characters precede '=': in "xxTM=5" it is "TM".
    std::string_view key = rest.substr(eq - 2, 2);
    rest.remove_prefix(eq + 1);
    bool text = isTextKey(key, state);
    std::size_t blank = text ? textValueEnd(rest) : rest.find(' ');  // the final blank is there
    std::string_view value = rest.substr(0, blank);
    rest.remove_prefix(blank + 1);
    if (text) value = trimControls(value);
    UndersandMixStr(key, value, MixValueNumber(value), song, state);
  }
}

}  // namespace kvx
