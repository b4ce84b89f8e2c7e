// Any INI text: read without a fault, and a key written into it reads back, the other keys of
// its section unchanged. The first byte picks the section and the key, so that names differing
// in case and names already in the text are met.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/ini_file.h"
#include "common/profile_text.h"

namespace {

constexpr std::array<std::string_view, 4> kSections = {"Main", "main", "Songs", "A b"};
constexpr std::array<std::string_view, 4> kKeys = {"Base", "BASE", "Count", "Path1"};
constexpr std::array<std::string_view, 3> kOtherKeys = {"Base", "Count", "Music"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view section = kSections[data[0] & 3];
  const std::string_view key = kKeys[(data[0] >> 2) & 3];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string written = kvx::WithIniKey(text, section, key, "v1");
  if (kvx::FindIniValue(written, section, key) != "v1") std::abort();
  for (std::string_view other : kOtherKeys) {
    if (!kvx::ProfileNamesEqual(other, key) &&
        kvx::FindIniValue(written, section, other) != kvx::FindIniValue(text, section, other))
      std::abort();
  }
  return 0;
}
