/*
 * Converts between UTF-8 strings and std::filesystem paths through char8_t views and u8string, so
 * no conversion passes through the ANSI code page.
 */
#include "common/utf8_path.h"

namespace kvx {
namespace {

// Copies the char8_t units byte for byte into a plain std::string.
std::string fromU8(const std::u8string& text) { return std::string(text.begin(), text.end()); }

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8FromPath(const std::filesystem::path& path) { return fromU8(path.u8string()); }

std::string GenericUtf8FromPath(const std::filesystem::path& path) {
  return fromU8(path.generic_u8string());
}

}  // namespace kvx
