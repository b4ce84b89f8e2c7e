#include "journal/file_print.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/input_file.h"

namespace kvx {
namespace {

constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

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
    if (!n || *n == 0) return std::nullopt;
    h = fnv(h, buffer.data(), *n);
    offset += *n;
    length -= *n;
  }
  return h;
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
  std::snprintf(text, sizeof text, "%llu:%016llx:%016llx", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(head), static_cast<unsigned long long>(tail));
  return text;
}

std::optional<FilePrint> FilePrint::FromText(std::string_view text) {
  const std::size_t a = text.find(':');
  const std::size_t b = a == std::string_view::npos ? a : text.find(':', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  FilePrint p;
  std::string_view sizeText = text.substr(0, a);
  auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), p.size);
  if (ec != std::errc() || end != sizeText.data() + sizeText.size()) return std::nullopt;
  auto head = parseHex(text.substr(a + 1, b - a - 1));
  auto tail = parseHex(text.substr(b + 1));
  if (!head || !tail) return std::nullopt;
  p.head = *head;
  p.tail = *tail;
  return p;
}

std::optional<FilePrint> PrintOf(const std::filesystem::path& file) {
  const platform::InputFile in(file);
  if (!in) return std::nullopt;
  const std::uint64_t size = in.size();
  const std::uint64_t span = std::min(size, kPrintSpan);
  auto head = hashAt(in, 0, span);
  auto tail = hashAt(in, size - span, span);
  if (!head || !tail) return std::nullopt;
  return FilePrint{size, *head, *tail};
}

std::optional<std::uint64_t> HashOfRange(const std::filesystem::path& file, std::uint64_t offset,
                                         std::uint64_t length) {
  const platform::InputFile in(file);
  if (!in || offset > in.size() || length > in.size() - offset) return std::nullopt;
  return hashAt(in, offset, length);
}

std::uint64_t HashOfBytes(std::string_view bytes) {
  return fnv(kFnvOffset, bytes.data(), bytes.size());
}

}  // namespace kvx
