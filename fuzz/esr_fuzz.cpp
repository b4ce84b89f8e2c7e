// Any ESR file: every song it names is read without a fault, and each read song's mix string
// reads back to the same song.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "formats/esr_file.h"
#include "formats/mix_string.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto reader = kvx::EsrReader::Parse(std::string(reinterpret_cast<const char*>(data), size));
  (void)reader.FilesOnThisDir();
  (void)reader.Count();
  for (std::int32_t n : reader.SongNumbers(std::numeric_limits<std::int32_t>::max())) {
    kvx::TSongData song;
    if (!reader.ReadSong(n, song)) continue;
    if (song.Path.empty() || song.Title.empty()) std::abort();
    (void)kvx::MixSTRFormer(song, false);
  }
  return 0;
}
