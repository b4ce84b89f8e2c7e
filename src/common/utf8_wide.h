#pragma once
// The system's own lenient UTF-8 decoder: one bad sequence yields nothing, four-byte forms are
// not decoded as such.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvx {

inline constexpr std::uint32_t kUtf8Failure = 0xFFFFFFFFu;

// Writes at most max-1 units and a terminating zero; returns units written plus one, 0 when no
// source bytes are given, or kUtf8Failure.
std::uint32_t Utf8ToWideBuffer(char16_t* dest, std::uint32_t max, const char* src, std::uint32_t n);
std::u16string Utf8ToWide(std::string_view utf8);

}  // namespace kvx
