// Any bytes as the sound cache: read without a fault; every entry taken from them writes and
// reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dupes/sound_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kvx::CacheContents contents = kvx::ReadCacheBytes(bytes);
  if (contents.wastedBytes > size) std::abort();
  for (const kvx::CachedSound& e : contents.entries) {
    const auto back = kvx::DecodeCachedSound(kvx::EncodeCachedSound(e));
    if (!back || back->songPath != e.songPath || back->stamp != e.stamp || back->sound != e.sound)
      std::abort();
  }
  return 0;
}
