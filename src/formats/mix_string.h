#pragma once
// The mix string: one line of two-letter keys with values, each pair followed by one blank.
// The short form (ESR files) carries the mixing times, the volumes and the no-auto-mix mark; the
// long form (tags) adds category, mood, sex, language and part of the day. Texts are CP1251.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/song_data.h"

namespace kvx {

// "KEY=<milliseconds> ", the WholeMilliseconds of the seconds; empty unless seconds > 0.
std::string FormatTimeKey(std::string_view key, double seconds);
// "KEY=<value> ", always.
std::string FormatIntKey(std::string_view key, std::int32_t value);
// "KEY=<text> " with codes 0 to 32 removed at both ends; empty when nothing is left.
std::string FormatTextKey(std::string_view key, std::string_view text);

// The song's mix string: the long form when WithTexts, else the short form. Never empty.
std::string MixSTRFormer(const TSongData& song, bool WithTexts);

// What the reader knows of the string so far. "LN" means the protect time before the string's
// first "VS" or "VE" pair and the language after it, which is where the writer puts each.
struct MixReadState {
  bool pastVolumes = false;
};

// Applies one pair to the song; unknown keys are ignored, keys compare exactly.
void UndersandMixStr(std::string_view key, std::string_view value, std::int32_t number,
                     TSongData& song, MixReadState& state);

// Splits the text into pairs and applies each in order; never clears a field whose key is
// absent, never fails: malformed parts are skipped. A number ends at the first blank; a text
// (category, mood, sex, language, part of the day) at the blank before the next key, so texts of
// several words come back whole.
void MixSTRReader(std::string_view text, TSongData& song);

// A pair's value as a number: blanks skipped, a sign, decimal digits or hexadecimal ones after
// "$", "x", "X", "0x" or "0X". Not a clean number: the leading digits without the sign, or 0.
std::int32_t MixValueNumber(std::string_view value);

}  // namespace kvx
