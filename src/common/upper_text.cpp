/*
 * UpperChar and UpperText map each byte through one 256-entry table, built on first use: identity
 * for every byte, then each byte of kLowerLetters replaced by the byte at the same index in
 * kUpperLetters.
 */
#include "common/upper_text.h"

#include <array>

namespace kvx {

// "abc…xyz", а–я with ё after е, "_", є, ї, "_", "0" and their capitals, in CP1251.
const char kLowerLetters[65] =
    "abcdefghijklmnopqrstuvwxyz\xE0\xE1\xE2\xE3\xE4\xE5\xB8\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
    "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF_\xBA\xBF_0";
const char kUpperLetters[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC0\xC1\xC2\xC3\xC4\xC5\xA8\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
    "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF_\xAA\xAF_0";

namespace {
struct Table {
  std::array<char, 256> map{};
  Table() {
    for (int i = 0; i < 256; ++i) map[static_cast<std::size_t>(i)] = static_cast<char>(i);
    // The loop stops at 64, so each array's 65th byte, the literal's terminator, is never copied.
    for (int i = 0; i < 64; ++i)
      map[static_cast<unsigned char>(kLowerLetters[i])] = kUpperLetters[i];
  }
};
// A function-local static: C++ builds it once, even when the first calls come at the same time.
const Table& table() {
  static const Table t;
  return t;
}
}  // namespace

char UpperChar(char c) { return table().map[static_cast<unsigned char>(c)]; }

std::string UpperText(std::string_view text) {
  const auto& map = table().map;
  std::string out(text);
  for (char& c : out) c = map[static_cast<unsigned char>(c)];
  return out;
}

}  // namespace kvx
