#pragma once
// Paths are UTF-8 text inside the program. A std::string given to std::filesystem::path, or taken
// from it by string(), is in the ANSI code page on Windows, so every crossing goes through these.

#include <filesystem>
#include <string>
#include <string_view>

namespace kvx {

// The path that the UTF-8 text `utf8` names, on every system.
std::filesystem::path PathFromUtf8(std::string_view utf8);
// The path's UTF-8 text, with the system's separators (for messages, JSON, settings).
std::string Utf8FromPath(const std::filesystem::path& path);
// The path's UTF-8 text with "/" separating its components on every system.
std::string GenericUtf8FromPath(const std::filesystem::path& path);

}  // namespace kvx
