#pragma once
// Comparing two acoustic fingerprints: the share of differing bits of their items, with one
// print shifted against the other by the offset that fits best.

#include <cstddef>
#include <optional>

#include "dupes/song_sound.h"

namespace kvx {

struct PrintAlignment {
  int offset = 0;   // item j of the second print lies under item j + offset of the first
  int overlap = 0;  // items the two cover together
  double errorRate = 1;
};

// The bit error rate at or below which two prints are of the same recording. Measured on 45
// tracks of game music (electronic, orchestral, ambient; two albums of one composer each), each
// re-encoded at 64 (mono, 22 kHz), 96, 128, 160, 192 and 320 kbit/s, at 32 kHz, 8 dB quieter,
// and from a start 3.3 s and 10.1 s later: the same recording stayed at or below 0.092, different
// tracks at or above 0.177 (a short piece quoting a longer one), nearly all above 0.25. Taking
// another song for a duplicate costs more than missing one, so the line sits below the middle.
inline constexpr double kSameRecordingErrorRate = 0.13;
// The items two prints must cover together (about 12 seconds), or three quarters of the
// shorter print when it is shorter than that: a short stretch of similar sound (a fade, a
// sustained chord) must not make two songs one.
inline constexpr int kFewestOverlapItems = 100;

// The overlap that RequiredOverlap asks of prints of these lengths.
int RequiredOverlap(std::size_t a, std::size_t b);

// The alignment at `offset`; nullopt when the prints cover fewer than RequiredOverlap items
// there.
std::optional<PrintAlignment> AlignAt(const AcousticPrint& a, const AcousticPrint& b, int offset);

// The alignment with the lowest error rate among offsets from `from` to `to`.
std::optional<PrintAlignment> BestAlignment(const AcousticPrint& a, const AcousticPrint& b,
                                            int from, int to);

// True when the alignment shows the same recording.
inline bool SameRecording(const PrintAlignment& alignment) {
  return alignment.errorRate <= kSameRecordingErrorRate;
}

}  // namespace kvx
