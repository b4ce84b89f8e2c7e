/*
 * Checks MakeSilentMp3 by parsing its output as MPEG-1 Layer III frames. frameLength decodes the
 * bitrate, sample-rate and padding bits of a frame header. The test walks the output frame by
 * frame, requiring each header to be valid and to give exactly kSilentMp3FrameSize. It also checks
 * that a variant number always gives the same bytes, that different numbers give different bytes,
 * that no ID3 tag comes first, and that zero frames give an empty string.
 */
#include "base/silent_mp3.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

// Frame length from an MPEG-1 Layer III header, 0 when the bytes are no such header.
int frameLength(const unsigned char* h) {
  static const int kBitrates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                    112, 128, 160, 192, 224, 256, 320, 0};
  static const int kRates[4] = {44100, 48000, 32000, 0};
  // Masking with 0xFE ignores only the protection bit of the second byte.
  if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA) return 0;  // sync, MPEG-1, Layer III
  int bitrate = kBitrates[h[2] >> 4], rate = kRates[(h[2] >> 2) & 3];
  if (!bitrate || !rate) return 0;
  // At 128 kbit/s and 44100 Hz this gives 144000 × 128 / 44100 = 417 in integer division, plus 1
  // when the padding bit is set.
  return 144000 * bitrate / rate + ((h[2] >> 1) & 1);
}

TEST(SilentMp3, IsAChainOfValidFramesThatDiffersPerVariant) {
  for (int frames : {1, 8, 30}) {
    const std::string mp3 = MakeSilentMp3(7, frames);
    ASSERT_EQ(mp3.size(), static_cast<std::size_t>(frames * kSilentMp3FrameSize));
    std::size_t pos = 0;
    int seen = 0;
    while (pos < mp3.size()) {
      int len = frameLength(reinterpret_cast<const unsigned char*>(mp3.data() + pos));
      ASSERT_EQ(len, kSilentMp3FrameSize) << "frame " << seen;
      pos += static_cast<std::size_t>(len);
      ++seen;
    }
    EXPECT_EQ(seen, frames);
  }
  EXPECT_EQ(MakeSilentMp3(1), MakeSilentMp3(1));
  EXPECT_NE(MakeSilentMp3(1), MakeSilentMp3(2));
  // Variants 1 and 1 << 24 must differ, so bits above the low 24 of the variant number still
  // change the output.
  EXPECT_NE(MakeSilentMp3(1), MakeSilentMp3(1u << 24));
  EXPECT_NE(MakeSilentMp3(1).substr(0, 3), "ID3");
  EXPECT_TRUE(MakeSilentMp3(1, 0).empty());
}

}  // namespace
}  // namespace kvx
