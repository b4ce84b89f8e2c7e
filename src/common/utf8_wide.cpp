/*
 * Decodes UTF-8 into UTF-16 units by the lead byte alone: bytes below 0x80 pass through, a lead
 * with bit 0x20 takes two continuation bytes, and any other lead takes one; Utf8ToWide sizes a
 * buffer so that every unit fits.
 */
#include "common/utf8_wide.h"

#include <vector>

namespace kvx {

std::uint32_t Utf8ToWideBuffer(char16_t* dest, std::uint32_t max, const char* src,
                               std::uint32_t n) {
  if (src == nullptr || n == 0) return 0;
  if (max == 0) return kUtf8Failure;  // no room even for the terminating zero
  std::uint32_t i = 0, count = 0;
  auto at = [&](std::uint32_t k) { return static_cast<unsigned char>(src[k]); };
  while (i < n && count < max) {
    std::uint32_t c = at(i++);
    if (c < 0x80) {
      dest[count] = static_cast<char16_t>(c);
    } else {
      if (i >= n) return kUtf8Failure;
      std::uint32_t w = c & 0x3F;
      // E.g. E2 82 AC: w starts as 0x22, becomes 0x882 here, and then 0x220AC below, which the
      // 0xFFFF mask cuts to 0x20AC.
      if (c & 0x20) {
        std::uint32_t c1 = at(i++);
        if ((c1 & 0xC0) != 0x80) return kUtf8Failure;
        if (i >= n) return kUtf8Failure;
        w = (w << 6) | (c1 & 0x3F);
      }
      std::uint32_t c2 = at(i++);
      if ((c2 & 0xC0) != 0x80) return kUtf8Failure;
      dest[count] = static_cast<char16_t>(((w << 6) | (c2 & 0x3F)) & 0xFFFF);
    }
    ++count;
  }
  // Output that filled all `max` units gives its last unit to the terminating zero.
  if (count >= max) count = max - 1;
  dest[count] = 0;
  return count + 1;
}

std::u16string Utf8ToWide(std::string_view utf8) {
  if (utf8.empty()) return {};
  auto n = static_cast<std::uint32_t>(utf8.size());
  // One unit per byte is the most this decoder yields, plus one unit for the zero.
  std::vector<char16_t> buffer(n + 1);
  std::uint32_t r = Utf8ToWideBuffer(buffer.data(), n + 1, utf8.data(), n);
  if (r == kUtf8Failure || r == 0) return {};
  // r counts the zero, hence r - 1.
  return std::u16string(buffer.data(), r - 1);
}

}  // namespace kvx
