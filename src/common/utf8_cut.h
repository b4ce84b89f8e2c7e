#pragma once
// Cutting a UTF-8 text (a native folder path) to a number of characters without splitting one.

#include <cstddef>
#include <string>
#include <string_view>

namespace kvx {

// The first `characters` characters of `utf8`; a continuation byte never starts a character.
std::string CutUtf8(std::string_view utf8, std::size_t characters);

}  // namespace kvx
