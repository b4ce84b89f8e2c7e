/*
 * Converts between CP1251 bytes and UTF-16 or UTF-8 through one 128-entry table for the upper
 * half, while the lower half maps to itself. The reverse direction uses a 64K-entry array indexed
 * by UTF-16 unit and built on first use, in which 0 marks a unit with no byte. Both converters
 * toward CP1251 go through Cp1251FromUnit, so they turn unmappable characters into "?" the same
 * way.
 */
#include "common/cp1251.h"

#include <array>
#include <cstdint>

namespace kvx {
namespace {

// Bytes 0x80..0xFF; 0x98, which CP1251 leaves unassigned, maps to U+0098 so that every byte
// survives a round trip.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

struct Reverse {
  std::array<unsigned char, 0x10000> map{};  // 0 = no byte (0x00 itself is handled apart)
  constexpr Reverse() {
    // Bytes below 0x80 map to themselves, so map[0] stays 0 and reads like "no byte";
    // Cp1251FromUnit therefore tests unit 0 first.
    for (int i = 0; i < 128; ++i) map[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    for (int i = 0; i < 128; ++i)
      map[kHigh[static_cast<std::size_t>(i)]] = static_cast<unsigned char>(0x80 + i);
  }
};
const Reverse& reverse() {
  // A function-local static, built on the first call and then shared by every conversion.
  static const Reverse r;
  return r;
}

// Three bytes are always enough here, because every caller passes a value below 0x80 or one from
// the char16_t table. Example: 0x3A9 gives 0xC0|0x0E = 0xCE, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

char Cp1251FromUnit(char16_t unit) {
  // Zero would look like a missing entry in the map, so it is answered before the lookup.
  if (unit == 0) return '\0';
  unsigned char b = reverse().map[unit];
  return b == 0 ? '?' : static_cast<char>(b);
}

std::u16string Cp1251ToUtf16(std::string_view cp1251) {
  std::u16string out;
  out.reserve(cp1251.size());
  for (char ch : cp1251) {
    auto b = static_cast<unsigned char>(ch);
    out += b < 0x80 ? static_cast<char16_t>(b) : kHigh[b - 0x80];
  }
  return out;
}

std::string Utf16ToCp1251(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char16_t u = utf16[i];
    // A surrogate pair is one character outside CP1251: one "?".
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // The low half is consumed together with the high one; a lone surrogate falls through to
      // Cp1251FromUnit and gives "?" when it has no entry.
      ++i;
      out += '?';
      continue;
    }
    out += Cp1251FromUnit(u);
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  // Any byte of the table yields at most three UTF-8 bytes, so this reservation can still grow.
  out.reserve(cp1251.size() * 2);
  for (char ch : cp1251) {
    auto b = static_cast<unsigned char>(ch);
    appendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kHigh[b - 0x80]});
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  const std::size_t n = utf8.size();
  // True when index k lies inside the text and holds a continuation byte of the form 10xxxxxx.
  auto cont = [&](std::size_t k) {
    return k < n && (static_cast<unsigned char>(utf8[k]) & 0xC0) == 0x80;
  };
  while (i < n) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // Leads 0x80..0xC1 get 0: continuation bytes, and C0/C1, which could only start overlong
    // two-byte forms. Leads 0xF8..0xFF fall into the three-byte branch, which is why the next test
    // checks them separately.
    int len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (len == 0 || (b >= 0xF8)) {
      out += '?';
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k < len; ++k) ok = ok && cont(i + static_cast<std::size_t>(k));
    // Only the lead byte is consumed, so the bytes after it are read again: "\xD0A" gives "?A".
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    // Example: "\xCE\xA9" keeps 0xCE & 0x1F = 0x0E, then (0x0E << 6) | 0x29 = 0x3A9.
    char32_t c = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (int k = 1; k < len; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(len);
    // An overlong form must not smuggle in a character such as "/" or ".".
    bool overlong = (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
    // Values from 0x10000 up become "?" before the cast to char16_t could cut them; every valid
    // four-byte form gives such a value.
    out += overlong || c >= 0x10000 ? '?' : Cp1251FromUnit(static_cast<char16_t>(c));
  }
  return out;
}

}  // namespace kvx
