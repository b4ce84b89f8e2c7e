#pragma once
// The single-byte DOS and Windows code pages a song table may be written in, from the program's
// own tables, the same on every system. Their lower halves are ASCII.

#include <array>
#include <cstdint>
#include <span>

namespace kvx {

struct CodePageTable {
  std::uint16_t codePage;
  std::array<char16_t, 128> upper;  // the character of each byte 0x80..0xFF; 0 where undefined
};

// Every table, by ascending code page.
std::span<const CodePageTable> CodePageTables();

// The table of `codePage`; nullptr when it is not a single-byte code page known here.
const CodePageTable* FindCodePage(std::uint16_t codePage);

}  // namespace kvx
