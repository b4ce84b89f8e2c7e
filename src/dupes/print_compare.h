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

// The bit error rate at or below which two prints are of the same recording. Measured on
// re-encodes at 128, 160, 192 and 320 kbit/s, at 32 kHz and from a start 3.3 s later, of 46
// tracks (mostly electronic and orchestral game music): the same recording stayed at or below
// 0.07, different tracks at or above 0.20 (two tracks sharing a theme) and mostly above 0.3.
inline constexpr double kSameRecordingErrorRate = 0.15;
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
