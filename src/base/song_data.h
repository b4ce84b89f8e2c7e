#pragma once
// Every data field of one song: the hand-over point between the song table, the ESR file, the
// mix string and the tag. Texts are CP1251 and cut to their capacities; times are seconds.

#include <cstdint>
#include <type_traits>

#include "common/fixed_text.h"

namespace kvx {

struct TSongData {
  FixedText<255> Path;  // relative to the music folder, leading backslash, upper case
  FixedText<48> Artist;
  FixedText<48> Title;
  FixedText<48> Category;
  FixedText<48> Style;
  FixedText<48> Mood;
  FixedText<32> Sex;
  FixedText<32> Language;
  FixedText<32> DayPart;
  double Time = 0;
  double StartTime = 0;
  double FadeInLen = 0;
  double FadeOutLen = 0;
  double MixIn = 0;
  double MixOut = 0;
  double Abort = 0;
  double Intro = 0;
  double Outro = 0;
  double Protect = 0;
  std::int32_t StartVol = 0;
  std::int32_t EndVol = 0;
  double DateAdd = 0;  // days since 30 December 1899
  bool NoAutoMix = false;

  // Empty texts, zero numbers, DateAdd 0, NoAutoMix false.
  void Reset() { *this = TSongData{}; }

  friend bool operator==(const TSongData&, const TSongData&) = default;
};

static_assert(std::is_trivially_copyable_v<TSongData>);

}  // namespace kvx
