#include "dupes/mpeg_frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kvx::test {
namespace {

std::string Header(unsigned b1, unsigned b2, unsigned b3) {
  return {'\xFF', static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3)};
}

TEST(MpegFrameTest, ReadsTheHeaders) {
  const struct {
    const char* name;
    std::string bytes;
    int version, layer, bitRate, sampleRate, channels, frameBytes;
  } cases[] = {
      {"MPEG-1 layer III 128 kbit/s 44.1 kHz", Header(0xFB, 0x90, 0x44), 10, 3, 128000, 44100, 2,
       417},
      {"the same, padded", Header(0xFB, 0x92, 0x44), 10, 3, 128000, 44100, 2, 418},
      {"MPEG-1 layer III 320 kbit/s 48 kHz mono", Header(0xFB, 0xE4, 0xC0), 10, 3, 320000, 48000, 1,
       960},
      {"MPEG-2 layer III 64 kbit/s 22.05 kHz", Header(0xF3, 0x80, 0x44), 20, 3, 64000, 22050, 2,
       208},
      {"MPEG-2.5 layer III 8 kbit/s 8 kHz", Header(0xE3, 0x18, 0xC0), 25, 3, 8000, 8000, 1, 72},
      {"MPEG-1 layer II 192 kbit/s 44.1 kHz", Header(0xFD, 0xA0, 0x04), 10, 2, 192000, 44100, 2,
       626},
      {"MPEG-1 layer I 384 kbit/s 32 kHz", Header(0xFF, 0xC8, 0x04), 10, 1, 384000, 32000, 2, 576},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto h = ParseFrameHeader(c.bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->version, c.version);
    EXPECT_EQ(h->layer, c.layer);
    EXPECT_EQ(h->bitRate, c.bitRate);
    EXPECT_EQ(h->sampleRate, c.sampleRate);
    EXPECT_EQ(h->channels, c.channels);
    EXPECT_EQ(h->frameBytes, c.frameBytes);
  }
  for (const std::string& bad :
       {Header(0xEB, 0x90, 0x44) /* reserved version */,
        Header(0xF9, 0x90, 0x44) /* reserved layer */, Header(0xFB, 0xF0, 0x44) /* bad bit rate */,
        Header(0xFB, 0x00, 0x44) /* free format */,
        Header(0xFB, 0x9C, 0x44) /* reserved sample rate */, std::string("\xFF\xFB\x90")})
    EXPECT_FALSE(ParseFrameHeader(bad));
}

// A first frame of MPEG-1 layer III stereo carrying a Xing or Info frame count.
std::string InfoFrame(const char* id, std::uint32_t frames) {
  std::string frame = Header(0xFB, 0x90, 0x44) + std::string(32, '\0') + id;
  frame += std::string{0, 0, 0, 1};  // the count is there
  frame += {static_cast<char>(frames >> 24), static_cast<char>(frames >> 16 & 0xFF),
            static_cast<char>(frames >> 8 & 0xFF), static_cast<char>(frames & 0xFF)};
  frame.resize(417, '\0');
  return frame;
}

TEST(MpegFrameTest, TellsLengthAndBitRateOfTheStream) {
  // Constant: the length from the bytes and the header's bit rate.
  auto cbr = StreamInfoOf(Header(0xFB, 0x90, 0x44), 1600000);
  ASSERT_TRUE(cbr);
  EXPECT_EQ(cbr->bitRate, 128000);
  EXPECT_DOUBLE_EQ(cbr->duration, 100);
  // Variable: 10000 frames of 1152 samples, and the average of the bytes over that time.
  auto vbr = StreamInfoOf(InfoFrame("Xing", 10000), 5000000);
  ASSERT_TRUE(vbr);
  EXPECT_NEAR(vbr->duration, 10000 * 1152 / 44100.0, 1e-9);
  EXPECT_EQ(vbr->bitRate, static_cast<int>(5000000 * 8 / vbr->duration + 0.5));
  // Info marks a constant rate: the header's bit rate stays.
  auto info = StreamInfoOf(InfoFrame("Info", 3000), 3000 * 417);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->bitRate, 128000);
  EXPECT_NEAR(info->duration, 3000 * 1152 / 44100.0, 1e-9);
  // A count the bytes cannot hold is damage: the bytes tell the length.
  auto damaged = StreamInfoOf(InfoFrame("Xing", 1), 5000000);
  ASSERT_TRUE(damaged);
  EXPECT_DOUBLE_EQ(damaged->duration, 5000000 * 8 / 128000.0);
  EXPECT_FALSE(StreamInfoOf("no frame", 100));
}

}  // namespace
}  // namespace kvx::test
