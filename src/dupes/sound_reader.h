#pragma once
// Reads a song's file once for its sound: the audio span is hashed whole, and its first part is
// decoded for the fingerprint as it goes by.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dupes/song_sound.h"

namespace kvx {

namespace fs = std::filesystem;

class AcousticPrinter;

enum class SoundFailure { Missing, NotAFile, Unreadable };

// Not shared between threads: each holds its buffer and its decoder.
class SoundReader {
 public:
  // `prints`: make fingerprints (when the build can); false makes the audio hash only.
  explicit SoundReader(bool prints = true);
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  // The sound of a regular file; nullopt when there is none to read, with why in `why`.
  std::optional<SongSound> Read(const fs::path& file, SoundFailure* why = nullptr);

  // The same from the bytes of a whole file.
  SongSound FromBytes(std::string_view bytes);

 private:
  std::unique_ptr<AcousticPrinter> printer_;
  std::vector<char> buffer_;
};

// How many bytes one read takes.
inline constexpr std::size_t kSoundReadBlock = 1 << 20;

}  // namespace kvx
