#pragma once
// Where an MP3 file's audio frames lie: after the ID3v2 tags at its head (their padding and
// footers included) and before the ID3v1, APE, Lyrics3 and appended ID3v2 tags at its end. Two
// files whose spans hold the same bytes carry the same audio whatever their tags say.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

// Random reads of a file or of bytes in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Up to `length` bytes from `offset`; fewer only at the end or when reading fails.
  virtual std::string Read(std::uint64_t offset, std::size_t length) = 0;
};

class MemoryBytes : public ByteSource {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::string Read(std::uint64_t offset, std::size_t length) override;

 private:
  std::string_view bytes_;
};

struct AudioSpan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  // True when `begin` is a frame header followed by another of the same stream (or by the end):
  // the bytes are MPEG audio rather than anything else.
  bool framesFound = false;

  std::uint64_t Length() const { return end - begin; }
};

// The span of the audio in `source`. Never fails: bytes it cannot place count as audio.
AudioSpan FindAudioSpan(ByteSource& source);

// How far past the head's tags the first frame is looked for.
inline constexpr std::size_t kFrameSearchBytes = 64 * 1024;

}  // namespace kvx
