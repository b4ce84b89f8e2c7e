/*
 * Makes, writes and reads file prints. PrintOf opens the file once and builds one of two prints.
 * An XXH3 print is one 128-bit hash over a buffer of the head span, the tail span and the size; an
 * FNV-1a print has separate head and tail hashes. PrintLike picks the recorded print's kind, so
 * older journals compare like with like. Text and FromText carry a print through its journal
 * string, the kind told by the x3: prefix. HashOfRange and HashOfBytes share the FNV-1a hash, so
 * equal bytes on disk and in memory hash alike.
 */
#include "journal/file_print.h"

#include <xxhash.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/input_file.h"

namespace kvx {
namespace {

// The 64-bit FNV-1a offset basis and prime.
constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
// Marks an XXH3 print; a print without it is an FNV-1a one.
constexpr const char* kXxh3Tag = "x3:";

// Passing the previous hash in lets a span hashed in chunks give the same value as one hashed
// whole.
std::uint64_t fnv(std::uint64_t h, const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    h ^= static_cast<unsigned char>(data[i]);
    h *= kFnvPrime;
  }
  return h;
}

std::optional<std::uint64_t> hashAt(const platform::InputFile& in, std::uint64_t offset,
                                    std::uint64_t length) {
  std::vector<char> buffer(static_cast<std::size_t>(std::min(length, kPrintSpan)));
  std::uint64_t h = kFnvOffset;
  while (length > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    const std::optional<std::size_t> n = in.ReadAt(offset, buffer.data(), want);
    // A failed or empty read gives no hash rather than a hash of part of the span.
    if (!n || *n == 0) return std::nullopt;
    h = fnv(h, buffer.data(), *n);
    offset += *n;
    length -= *n;
  }
  return h;
}

// One pass over both spans and the size: about the cost of reading them.
std::optional<FilePrint> xxh3Print(const platform::InputFile& in) {
  const std::uint64_t size = in.size();
  // A file under 64 KiB has both spans cover all of it: for 10 000 bytes the tail also starts at
  // 0.
  const std::uint64_t span = std::min(size, kPrintSpan);
  std::vector<char> buffer(static_cast<std::size_t>(2 * span + sizeof size));
  char* head = buffer.data();
  char* tail = head + span;
  for (auto [offset, into] : {std::pair{std::uint64_t{0}, head}, std::pair{size - span, tail}}) {
    std::size_t done = 0;
    while (done < span) {
      const std::optional<std::size_t> n = in.ReadAt(offset + done, into + done, span - done);
      if (!n || *n == 0) return std::nullopt;
      done += *n;
    }
  }
  // The size is appended byte by byte, least significant first, so the hash does not depend on the
  // host's byte order.
  for (std::size_t i = 0; i < sizeof size; ++i)
    tail[span + i] = static_cast<char>((size >> (8 * i)) & 0xff);
  const XXH128_hash_t h = XXH3_128bits(buffer.data(), buffer.size());
  return FilePrint{PrintKind::Xxh3, size, h.high64, h.low64};
}

std::optional<std::uint64_t> parseHex(std::string_view text) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

}  // namespace

std::string FilePrint::Text() const {
  char text[64];
  // At most 3 + 20 + 1 + 16 + 1 + 16 = 57 characters, which fit in 64 with the terminator.
  std::snprintf(text, sizeof text, "%s%llu:%016llx:%016llx",
                kind == PrintKind::Xxh3 ? kXxh3Tag : "", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(head), static_cast<unsigned long long>(tail));
  return text;
}

std::optional<FilePrint> FilePrint::FromText(std::string_view text) {
  FilePrint p;
  p.kind = text.starts_with(kXxh3Tag) ? PrintKind::Xxh3 : PrintKind::Fnv;
  if (p.kind == PrintKind::Xxh3) text.remove_prefix(std::string_view(kXxh3Tag).size());
  const std::size_t a = text.find(':');
  const std::size_t b = a == std::string_view::npos ? a : text.find(':', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  std::string_view sizeText = text.substr(0, a);
  auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), p.size);
  if (ec != std::errc() || end != sizeText.data() + sizeText.size()) return std::nullopt;
  auto head = parseHex(text.substr(a + 1, b - a - 1));
  // The tail is the rest of the text, so a third colon makes it fail to parse.
  auto tail = parseHex(text.substr(b + 1));
  if (!head || !tail) return std::nullopt;
  p.head = *head;
  p.tail = *tail;
  return p;
}

std::optional<FilePrint> PrintOf(const std::filesystem::path& file, PrintKind kind) {
  const platform::InputFile in(file);
  if (!in) return std::nullopt;
  if (kind == PrintKind::Xxh3) return xxh3Print(in);
  const std::uint64_t size = in.size();
  const std::uint64_t span = std::min(size, kPrintSpan);
  auto head = hashAt(in, 0, span);
  // An empty file that opens has span 0: both hashes are then the offset basis, read from nothing.
  auto tail = hashAt(in, size - span, span);
  if (!head || !tail) return std::nullopt;
  return FilePrint{PrintKind::Fnv, size, *head, *tail};
}

std::optional<FilePrint> PrintLike(const std::filesystem::path& file,
                                   const std::optional<FilePrint>& recorded) {
  return PrintOf(file, recorded ? recorded->kind : PrintKind::Xxh3);
}

std::optional<std::uint64_t> HashOfRange(const std::filesystem::path& file, std::uint64_t offset,
                                         std::uint64_t length) {
  const platform::InputFile in(file);
  // Comparing with size minus offset keeps the bound check from overflowing on a huge length.
  if (!in || offset > in.size() || length > in.size() - offset) return std::nullopt;
  return hashAt(in, offset, length);
}

std::uint64_t HashOfBytes(std::string_view bytes) {
  return fnv(kFnvOffset, bytes.data(), bytes.size());
}

}  // namespace kvx
