// Any bytes as an MP3 file: its audio span lies within them, and its audio hash, bit rate and
// length are read without a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dupes/audio_span.h"
#include "dupes/sound_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kvx::MemoryBytes source(bytes);
  const kvx::AudioSpan span = kvx::FindAudioSpan(source);
  if (span.begin > span.end || span.end > size) std::abort();
  static kvx::SoundReader reader(false);
  const kvx::SongSound sound = reader.FromBytes(bytes);
  if (sound.audio.bytes != span.Length() || sound.bitRate < 0 || !(sound.duration >= 0))
    std::abort();
  return 0;
}
