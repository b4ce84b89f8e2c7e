#pragma once
// A tiny MP3 file for tests, benchmarks and demo bases.

#include <cstdint>
#include <string>

namespace kvx {

// `frames` MPEG-1 Layer III frames (32 kbit/s, 44.1 kHz, mono, 104 bytes each) that decode to
// silence; each frame's unused data area begins with the four bytes of `variant` (little-endian)
// and the frame's number, so files of different variants differ. No tag.
std::string MakeSilentMp3(std::uint32_t variant, int frames = 8);

inline constexpr int kSilentMp3FrameSize = 104;

}  // namespace kvx
