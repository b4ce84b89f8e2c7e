/*
 * Cuts a UTF-8 text after a number of characters, counting only the bytes that start one.
 */
#include "common/utf8_cut.h"

namespace kvx {

std::string CutUtf8(std::string_view utf8, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    // The start byte of character number `characters` (counting from zero) ends the cut; e.g. 2 on
    // "aéb" (bytes a, C3, A9, b) returns the first 3 bytes, "aé".
    if (starts && seen++ == characters) return std::string(utf8.substr(0, i));
  }
  return std::string(utf8);
}

}  // namespace kvx
