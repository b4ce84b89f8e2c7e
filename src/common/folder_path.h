#pragma once
// Folder paths with and without their final separator. Only the last character is looked at.

#include <string>
#include <string_view>

namespace kvx {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The path ending in one separator; an empty path stays empty.
std::string PathWithSlash(std::string_view path);
// The path without its final separator (only one is removed).
std::string PathWithoutSlash(std::string_view path);

}  // namespace kvx
