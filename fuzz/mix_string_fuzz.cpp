// Any mix string: read without a fault; the long string written from what was read reads back
// to the same string.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/mix_string.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::TSongData song;
  kvx::MixSTRReader(std::string_view(reinterpret_cast<const char*>(data), size), song);
  const std::string written = kvx::MixSTRFormer(song, true);
  kvx::TSongData again;
  kvx::MixSTRReader(written, again);
  if (kvx::MixSTRFormer(again, true) != written) std::abort();
  return 0;
}
