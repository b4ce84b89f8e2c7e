#pragma once
// MPEG audio frame headers and what the first frame of a stream tells about the whole: its bit
// rate, sample rate and length, read from the header and from a Xing, Info or VBRI frame.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kvx {

struct MpegFrameHeader {
  int version = 0;  // 10 for MPEG-1, 20 for MPEG-2, 25 for MPEG-2.5
  int layer = 0;    // 1 to 3
  int bitRate = 0;  // bit/s
  int sampleRate = 0;
  int channels = 0;
  int frameBytes = 0;
  int samplesPerFrame = 0;

  // True when `other` can be the next frame of the same stream.
  bool SameStream(const MpegFrameHeader& other) const {
    return version == other.version && layer == other.layer && sampleRate == other.sampleRate;
  }
};

// The header whose four bytes start `bytes`; nullopt for anything that is no frame header (a
// free-format bit rate included, since its frame length cannot be known).
std::optional<MpegFrameHeader> ParseFrameHeader(std::string_view bytes);

struct StreamInfo {
  int bitRate = 0;  // bit/s, the average of a variable bit rate
  int sampleRate = 0;
  int channels = 0;
  double duration = 0;  // seconds
};

// What a stream of `audioBytes` bytes holds, from its first frame `firstFrame` (the frame's
// bytes as far as they are at hand).
std::optional<StreamInfo> StreamInfoOf(std::string_view firstFrame, std::uint64_t audioBytes);

}  // namespace kvx
