#pragma once
// A compact form of an acoustic fingerprint for the cache: each item is kept as the bits that
// differ from the item before, as the gaps between them in half-bytes. Neighbouring items differ
// in three bits or so, which makes some 2.3 bytes of the item's 4.

#include <optional>
#include <string>
#include <string_view>

#include "dupes/song_sound.h"

namespace kvx {

std::string PackPrint(const AcousticPrint& print);
// The print PackPrint packed into `bytes`, of `items` items; nullopt when the bytes are not such
// a print.
std::optional<AcousticPrint> UnpackPrint(std::string_view bytes, std::size_t items);

}  // namespace kvx
