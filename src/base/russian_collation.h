#pragma once
// The order in which song lists are sorted for a Russian user: punctuation first, then digits,
// then Latin letters, then Cyrillic letters in alphabetical order (Ё right after Е, the other
// Cyrillic letters of code page 1251 beside their nearest Russian letter), letters without regard
// to case. Texts that differ only in case are ordered by their bytes, so the order is total.

#include <string_view>

namespace kvx {

// Name under which the order is registered on every song table connection.
inline constexpr const char* kRussianCollation = "KVX_RU";

// <0, 0 or >0 like memcmp; both texts CP1251.
int CompareRussian(std::string_view a, std::string_view b);

}  // namespace kvx
