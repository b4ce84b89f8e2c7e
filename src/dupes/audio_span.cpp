#include "dupes/audio_span.h"

#include <algorithm>
#include <optional>

#include "dupes/mpeg_frame.h"

namespace kvx {
namespace {

constexpr std::size_t kId3v2Header = 10;
constexpr std::size_t kId3v1Size = 128;
constexpr std::size_t kId3v1ExtendedSize = 227;  // "TAG+", just before an ID3v1 tag
constexpr std::size_t kApeFooter = 32;
constexpr std::uint32_t kApeHasHeader = 0x80000000u;
constexpr std::size_t kLyrics3v2Tail = 15;  // six digits of size and "LYRICS200"
constexpr std::size_t kLyrics3v1Search = 5100;

std::uint32_t LittleEndian32(std::string_view b, std::size_t at) {
  auto u = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
  };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

// The whole length of an ID3v2 tag whose header ("ID3") or footer ("3DI") is `b`: header, frames,
// padding and footer.
std::optional<std::uint64_t> Id3v2Length(std::string_view b, std::string_view marker) {
  if (b.size() < kId3v2Header || b.substr(0, 3) != marker) return std::nullopt;
  const auto major = static_cast<unsigned char>(b[3]);
  const auto minor = static_cast<unsigned char>(b[4]);
  if (major < 2 || major > 4 || minor == 0xFF) return std::nullopt;
  std::uint64_t size = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c & 0x80) return std::nullopt;
    size = size << 7 | c;
  }
  const bool footer = major == 4 && (static_cast<unsigned char>(b[5]) & 0x10);
  return kId3v2Header + size + (footer ? kId3v2Header : 0);
}

// The end of the audio once the tag that ends at `end` is taken off; nullopt when none ends
// there.
std::optional<std::uint64_t> BeforeTrailingTag(ByteSource& in, std::uint64_t end,
                                               std::uint64_t floor) {
  const std::uint64_t room = end - floor;
  if (room >= kId3v1Size && in.Read(end - kId3v1Size, 3) == "TAG") {
    std::uint64_t before = end - kId3v1Size;
    if (before - floor >= kId3v1ExtendedSize && in.Read(before - kId3v1ExtendedSize, 4) == "TAG+")
      before -= kId3v1ExtendedSize;
    return before;
  }
  if (room >= kApeFooter) {
    const std::string footer = in.Read(end - kApeFooter, kApeFooter);
    if (footer.size() == kApeFooter && footer.compare(0, 8, "APETAGEX") == 0) {
      const std::uint64_t size = LittleEndian32(footer, 12);
      const std::uint64_t whole =
          size + ((LittleEndian32(footer, 20) & kApeHasHeader) ? kApeFooter : 0);
      if (size >= kApeFooter && whole <= room) return end - whole;
    }
  }
  if (room >= kLyrics3v2Tail) {
    const std::string tail = in.Read(end - kLyrics3v2Tail, kLyrics3v2Tail);
    if (tail.size() == kLyrics3v2Tail && tail.compare(6, 9, "LYRICS200") == 0 &&
        std::all_of(tail.begin(), tail.begin() + 6, [](char c) { return c >= '0' && c <= '9'; })) {
      const std::uint64_t size = std::stoul(tail.substr(0, 6));
      if (size + kLyrics3v2Tail <= room &&
          in.Read(end - kLyrics3v2Tail - size, 11) == "LYRICSBEGIN")
        return end - kLyrics3v2Tail - size;
    }
  }
  if (room >= 9 + 11 && in.Read(end - 9, 9) == "LYRICSEND") {
    const std::uint64_t reach = std::min<std::uint64_t>(room - 9, kLyrics3v1Search);
    const std::string before = in.Read(end - 9 - reach, static_cast<std::size_t>(reach));
    const std::size_t at = before.rfind("LYRICSBEGIN");
    if (at != std::string::npos) return end - 9 - reach + at;
  }
  if (room >= kId3v2Header) {
    if (auto length = Id3v2Length(in.Read(end - kId3v2Header, kId3v2Header), "3DI"))
      if (*length <= room) return end - *length;
  }
  return std::nullopt;
}

// The first offset in `window` (which starts at `base`) where a frame header is followed by
// another of the same stream, or by the audio's end at `end`.
std::optional<std::size_t> FirstFrame(ByteSource& in, const std::string& window, std::uint64_t base,
                                      std::uint64_t end) {
  for (std::size_t i = 0; i + 4 <= window.size(); ++i) {
    if (static_cast<unsigned char>(window[i]) != 0xFF) continue;
    const auto h = ParseFrameHeader(std::string_view(window).substr(i));
    if (!h) continue;
    const std::uint64_t next = base + i + static_cast<std::uint64_t>(h->frameBytes);
    if (next == end) return i;
    if (next + 4 > end) continue;
    const std::size_t n = i + static_cast<std::size_t>(h->frameBytes);
    const std::string following = n + 4 <= window.size() ? window.substr(n, 4) : in.Read(next, 4);
    const auto h2 = ParseFrameHeader(following);
    if (h2 && h->SameStream(*h2)) return i;
  }
  return std::nullopt;
}

}  // namespace

std::string MemoryBytes::Read(std::uint64_t offset, std::size_t length) {
  if (offset >= bytes_.size()) return {};
  return std::string(bytes_.substr(static_cast<std::size_t>(offset), length));
}

AudioSpan FindAudioSpan(ByteSource& in) {
  const std::uint64_t size = in.Size();
  AudioSpan span;
  // Tags at the head, one after another.
  while (span.begin < size) {
    const auto length = Id3v2Length(in.Read(span.begin, kId3v2Header), "ID3");
    // A tag longer than the file is damaged: the frame search below looks past its header.
    if (!length || *length > size - span.begin) break;
    span.begin += *length;
  }
  span.end = size;
  while (span.end > span.begin) {
    const auto before = BeforeTrailingTag(in, span.end, span.begin);
    if (!before) break;
    span.end = *before;
  }
  // Padding a tag writer left outside the tag's own size, and stray bytes before the first frame.
  const std::uint64_t reach = std::min<std::uint64_t>(span.Length(), kFrameSearchBytes);
  const std::string window = in.Read(span.begin, static_cast<std::size_t>(reach));
  if (auto first = FirstFrame(in, window, span.begin, span.end)) {
    span.begin += *first;
    span.framesFound = true;
  } else {
    const std::size_t zeros = window.find_first_not_of('\0');
    span.begin += zeros == std::string::npos ? window.size() : zeros;
  }
  return span;
}

}  // namespace kvx
