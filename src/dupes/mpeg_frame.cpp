/*
 * Parses the four-byte MPEG audio frame header into version, layer, rates and frame size, and
 * derives a stream's length from it. ParseFrameHeader rejects reserved or free-format fields.
 * StreamInfoOf first estimates the length from the header's bit rate, then prefers a frame count
 * from a Xing, Info or VBRI frame when the average bit rate it implies is plausible.
 */
#include "dupes/mpeg_frame.h"

namespace kvx {
namespace {

// kbit/s by [MPEG-1 or not][layer - 1][index].
constexpr int kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

constexpr int kSampleRates[3] = {44100, 48000, 32000};
// The bounds of what any MPEG audio stream's frames can average.
constexpr double kLowestBitRate = 4000;
constexpr double kHighestBitRate = 640000;

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
  auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
  };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// The number of audio frames a Xing/Info or VBRI frame gives; `variable` tells whether the bit
// rate varies (an Info frame marks a constant one).
std::optional<std::uint32_t> FrameCount(std::string_view frame, const MpegFrameHeader& h,
                                        bool& variable) {
  const bool mono = h.channels == 1;
  // The tag follows the side information, whose size depends on MPEG-1 versus the later versions
  // and on mono versus stereo. For MPEG-1 stereo that is 32 bytes, so the tag sits at 4 + 32 = 36.
  const std::size_t sideInfo = h.version == 10 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  const std::size_t xing = 4 + sideInfo;
  if (h.layer == 3 && frame.size() >= xing + 12) {
    const std::string_view id = frame.substr(xing, 4);
    if (id == "Xing" || id == "Info") {
      variable = id == "Xing";
      // The word after the tag carries flags; only when its lowest bit is set does the next word
      // hold the frame count.
      if (BigEndian32(frame, xing + 4) & 1) return BigEndian32(frame, xing + 8);
      return std::nullopt;
    }
  }
  constexpr std::size_t kVbri = 4 + 32;
  if (frame.size() >= kVbri + 18 && frame.substr(kVbri, 4) == "VBRI") {
    variable = true;
    return BigEndian32(frame, kVbri + 14);
  }
  return std::nullopt;
}

}  // namespace

std::optional<MpegFrameHeader> ParseFrameHeader(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  const int versionBits = (p[1] >> 3) & 3;
  const int layerBits = (p[1] >> 1) & 3;
  const int bitRateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  if (versionBits == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 ||
      rateIndex == 3)
    return std::nullopt;
  MpegFrameHeader h;
  h.version = versionBits == 3 ? 10 : versionBits == 2 ? 20 : 25;
  h.layer = 4 - layerBits;
  const bool mpeg1 = h.version == 10;
  h.bitRate = kBitRates[mpeg1 ? 0 : 1][h.layer - 1][bitRateIndex] * 1000;
  // The table's rates are MPEG-1's. MPEG-2 halves them and MPEG-2.5 quarters them, so index 0
  // gives 44100, 22050 or 11025 Hz.
  h.sampleRate = kSampleRates[rateIndex] / (mpeg1 ? 1 : h.version == 20 ? 2 : 4);
  h.channels = (p[3] >> 6) == 3 ? 1 : 2;
  const int padding = (p[2] >> 1) & 1;
  if (h.layer == 1) {
    h.samplesPerFrame = 384;
    h.frameBytes = (12 * h.bitRate / h.sampleRate + padding) * 4;
  } else {
    h.samplesPerFrame = h.layer == 3 && !mpeg1 ? 576 : 1152;
    // MPEG-1 Layer III at 128 kbit/s and 44100 Hz without padding: 1152 / 8 = 144, 144 * 128000 =
    // 18432000, / 44100 = 417 bytes (integer division).
    h.frameBytes = h.samplesPerFrame / 8 * h.bitRate / h.sampleRate + padding;
  }
  return h;
}

std::optional<StreamInfo> StreamInfoOf(std::string_view firstFrame, std::uint64_t audioBytes) {
  const auto h = ParseFrameHeader(firstFrame);
  if (!h) return std::nullopt;
  StreamInfo info;
  info.sampleRate = h->sampleRate;
  info.channels = h->channels;
  info.bitRate = h->bitRate;
  bool variable = false;
  const auto frames =
      FrameCount(firstFrame.substr(0, static_cast<std::size_t>(h->frameBytes)), *h, variable);
  // Fallback length from the header's bit rate. For example 4000000 bytes at 128000 bit/s give 250
  // seconds.
  info.duration = static_cast<double>(audioBytes) * 8 / h->bitRate;
  if (frames && *frames > 0) {
    // For example 10000 frames * 1152 / 44100 is about 261.2 s, and 4000000 bytes over that
    // average about 122500 bit/s, inside the bounds, so that length is used.
    const double duration = static_cast<double>(*frames) * h->samplesPerFrame / h->sampleRate;
    const double average = static_cast<double>(audioBytes) * 8 / duration;
    // A damaged count would give a length the stream's bytes cannot hold.
    if (average >= kLowestBitRate && average <= kHighestBitRate) {
      info.duration = duration;
      // Only a varying stream takes the average, rounded to the nearest bit/s; an Info frame keeps
      // the header's rate.
      if (variable) info.bitRate = static_cast<int>(average + 0.5);
    }
  }
  return info;
}

}  // namespace kvx
