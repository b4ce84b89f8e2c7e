#include "base/silent_mp3.h"

namespace kvx {
namespace {
// Sync, MPEG-1, Layer III, no CRC; 32 kbit/s, 44.1 kHz, no padding; mono.
constexpr unsigned char kHeader[4] = {0xFF, 0xFB, 0x10, 0xC0};
// Header plus the mono side information, all zero: no granule carries audio bits.
constexpr int kDataStart = 4 + 17;
}  // namespace

std::string MakeSilentMp3(std::uint32_t variant, int frames) {
  std::string out;
  if (frames <= 0) return out;
  out.reserve(static_cast<std::size_t>(frames) * kSilentMp3FrameSize);
  for (int f = 0; f < frames; ++f) {
    std::string frame(kSilentMp3FrameSize, '\0');
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>(kHeader[i]);
    for (int i = 0; i < 4; ++i)
      frame[kDataStart + i] = static_cast<char>((variant >> (8 * i)) & 0xFF);
    frame[kDataStart + 4] = static_cast<char>(f & 0xFF);
    out += frame;
  }
  return out;
}

}  // namespace kvx
