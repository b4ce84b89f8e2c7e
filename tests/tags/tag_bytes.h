#pragma once
// Tags built byte by byte for the tag tests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "common/cp1251.h"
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

// The encodings a frame's text may be in, as the tests write them: 1 with either mark.
enum class Enc { Cp1251, Utf16Le, Utf16Be, Utf16BeNoMark, Utf8 };

inline char EncodingByte(Enc e) {
  switch (e) {
    case Enc::Cp1251:
      return '\0';
    case Enc::Utf16Le:
    case Enc::Utf16Be:
      return '\1';
    case Enc::Utf16BeNoMark:
      return '\2';
    case Enc::Utf8:
      break;
  }
  return '\3';
}

// One string (no encoding byte, no terminator) in the encoding, with its mark for encoding 1.
inline std::string Str(Enc e, std::u16string_view s) {
  if (e == Enc::Cp1251) return Utf16ToCp1251(s);
  std::string d;
  if (e == Enc::Utf16Le && !s.empty()) d = "\xFF\xFE";
  if (e == Enc::Utf16Be && !s.empty()) d = "\xFE\xFF";
  for (char16_t u : s) {
    switch (e) {
      case Enc::Cp1251:
      case Enc::Utf16Le:
        d += static_cast<char>(u & 0xFF);
        d += static_cast<char>(u >> 8);
        break;
      case Enc::Utf16Be:
      case Enc::Utf16BeNoMark:
        d += static_cast<char>(u >> 8);
        d += static_cast<char>(u & 0xFF);
        break;
      case Enc::Utf8:
        if (u < 0x80) {
          d += static_cast<char>(u);
        } else if (u < 0x800) {
          d += static_cast<char>(0xC0 | u >> 6);
          d += static_cast<char>(0x80 | (u & 0x3F));
        } else {
          d += static_cast<char>(0xE0 | u >> 12);
          d += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
          d += static_cast<char>(0x80 | (u & 0x3F));
        }
        break;
    }
  }
  return d;
}
inline std::string Terminator(Enc e) {
  return std::string(e == Enc::Cp1251 || e == Enc::Utf8 ? 1 : 2, '\0');
}

// The data of a text frame, a comment frame (language, description, text) and a URL frame
// (description, then the URL's bytes).
inline std::string TextData(Enc e, std::u16string_view text) {
  return EncodingByte(e) + Str(e, text);
}
inline std::string CommData(Enc e, std::string_view language, std::u16string_view description,
                            std::u16string_view text) {
  return EncodingByte(e) + std::string(language) + Str(e, description) + Terminator(e) +
         Str(e, text);
}
inline std::string WxxxData(Enc e, std::u16string_view description, std::string_view url) {
  return EncodingByte(e) + Str(e, description) + Terminator(e) + std::string(url);
}

// Bytes standing for audio: a frame sync and a pattern that shows any shift or loss.
inline std::string Audio(std::size_t size, std::uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::string a = "\xFF\xFB\x90\x64";
  while (a.size() < size) a += static_cast<char>(rng());
  a.resize(size);
  return a;
}

}  // namespace kvx::test
