#pragma once
// The one converter between the core's CP1251 texts and the outside's UTF-16 and UTF-8.
// A character CP1251 lacks becomes "?"; malformed UTF-8 sequences become "?" too.

#include <string>
#include <string_view>

namespace kvx {

std::u16string Cp1251ToUtf16(std::string_view cp1251);
std::string Utf16ToCp1251(std::u16string_view utf16);

std::string Cp1251ToUtf8(std::string_view cp1251);
std::string Utf8ToCp1251(std::string_view utf8);

// One UTF-16 code unit to its CP1251 byte, '?' when there is none.
char Cp1251FromUnit(char16_t unit);

}  // namespace kvx
