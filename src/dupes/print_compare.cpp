/*
 * Scores how well two fingerprints line up at a shift. AlignAt counts differing bits over the
 * items both cover, and BestAlignment tries each offset in a range and keeps the lowest error
 * rate.
 */
#include "dupes/print_compare.h"

#include <algorithm>
#include <bit>

namespace kvx {

int RequiredOverlap(std::size_t a, std::size_t b) {
  const auto shorter = static_cast<int>(std::min(a, b));
  // For example lengths 300 and 80 need min(100, 60) = 60 items, while 500 and 400 need 100.
  return std::min(kFewestOverlapItems, shorter * 3 / 4);
}

std::optional<PrintAlignment> AlignAt(const AcousticPrint& a, const AcousticPrint& b, int offset) {
  const int aSize = static_cast<int>(a.size());
  const int bSize = static_cast<int>(b.size());
  const int first = std::max(0, offset);
  const int last = std::min(aSize, bSize + offset);  // one past
  const int overlap = last - first;
  // Offset 5 with 200 and 150 items covers items 5 to 154 of a: 150 items.
  if (overlap <= 0 || overlap < RequiredOverlap(a.size(), b.size())) return std::nullopt;
  int bits = 0;
  // The rate is the share of the 32 bits per covered item that differ, from 0 to 1.
  for (int i = first; i < last; ++i) bits += std::popcount(a[i] ^ b[i - offset]);
  return PrintAlignment{offset, overlap, bits / (32.0 * overlap)};
}

std::optional<PrintAlignment> BestAlignment(const AcousticPrint& a, const AcousticPrint& b,
                                            int from, int to) {
  std::optional<PrintAlignment> best;
  for (int offset = from; offset <= to; ++offset) {
    auto at = AlignAt(a, b, offset);
    // The strict comparison keeps the lowest offset among equal rates; the result is nullopt when
    // no offset meets the overlap.
    if (at && (!best || at->errorRate < best->errorRate)) best = at;
  }
  return best;
}

}  // namespace kvx
