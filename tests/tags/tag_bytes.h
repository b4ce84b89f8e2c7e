#pragma once
// Tags built byte by byte for the tag tests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "support/temp_folder.h"

namespace kvx::test {

namespace fs = std::filesystem;

// A literal with its zero bytes: B("\0\1") is two bytes.
template <std::size_t N>
std::string B(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

inline std::string Be32(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
}
inline std::string Syncsafe(std::uint32_t n) {
  return {static_cast<char>((n >> 21) & 127), static_cast<char>((n >> 14) & 127),
          static_cast<char>((n >> 7) & 127), static_cast<char>(n & 127)};
}

// One frame with its size as a plain number (version 3) or syncsafe (version 4).
inline std::string Frame(std::string_view id, std::string_view data, bool syncsafe = false) {
  std::string f(id);
  f += syncsafe ? Syncsafe(static_cast<std::uint32_t>(data.size()))
                : Be32(static_cast<std::uint32_t>(data.size()));
  f.append(2, '\0');
  f += data;
  return f;
}
inline std::string V4Frame(std::string_view id, std::string_view data) {
  return Frame(id, data, true);
}

// A tag header stating the frames plus the padding, then both.
inline std::string Tag(int version, std::string_view frames, std::size_t padding = 0,
                       std::uint8_t flags = 0) {
  std::string t = "ID3";
  t += static_cast<char>(version);
  t += '\0';
  t += static_cast<char>(flags);
  t += Syncsafe(static_cast<std::uint32_t>(frames.size() + padding));
  t += frames;
  t.append(padding, '\0');
  return t;
}

// Text data: encoding 0 (Latin), 1 with the little-endian mark, 3 (UTF-8).
inline std::string Latin(std::string_view s) { return std::string(1, '\0') + std::string(s); }
inline std::string Utf16Le(std::u16string_view s) {
  std::string d = "\x01\xFF\xFE";
  for (char16_t u : s) {
    d += static_cast<char>(u & 0xFF);
    d += static_cast<char>(u >> 8);
  }
  return d;
}
inline std::string Utf8(std::string_view s) { return "\x03" + std::string(s); }

// Bytes standing for audio: a frame sync and a pattern that shows any shift or loss.
inline std::string Audio(std::size_t size, std::uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::string a = "\xFF\xFB\x90\x64";
  while (a.size() < size) a += static_cast<char>(rng());
  a.resize(size);
  return a;
}

}  // namespace kvx::test
