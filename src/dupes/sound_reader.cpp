/*
 * Reads a song's audio once to get both its hash and its fingerprint. FindAudioSpan locates the
 * audio, through FileBytes for a file or MemoryBytes for a buffer. Listen then takes the span in
 * blocks of kSoundReadBlock, hashing every block with a 128-bit XXH3 state. Only blocks before the
 * printer declines more are fed to the fingerprint. Read supplies blocks from the file into the
 * reader's buffer, and FromBytes supplies slices of memory.
 */
#include "dupes/sound_reader.h"

#include <xxhash.h>

#include <cerrno>
#include <functional>

#include "dupes/acoustic_print.h"
#include "dupes/audio_span.h"
#include "dupes/mpeg_frame.h"
#include "platform/input_file.h"

namespace kvx {
namespace {

// Reads up to `length` bytes at `offset`; none on an error.
std::size_t ReadFully(const platform::InputFile& in, char* into, std::size_t length,
                      std::uint64_t offset) {
  return in.ReadAt(offset, into, length).value_or(0);
}

class FileBytes : public ByteSource {
 public:
  explicit FileBytes(const platform::InputFile& in) : in_(in), size_(in.size()) {}
  std::uint64_t Size() const override { return size_; }
  std::string Read(std::uint64_t offset, std::size_t length) override {
    std::string bytes(length, '\0');
    // The string shrinks to what was actually read, which is none on an error.
    bytes.resize(ReadFully(in_, bytes.data(), length, offset));
    return bytes;
  }

 private:
  const platform::InputFile& in_;
  std::uint64_t size_;
};

class Hasher {
 public:
  Hasher() : state_(XXH3_createState()) { XXH3_128bits_reset(state_); }
  ~Hasher() { XXH3_freeState(state_); }
  // Copying is deleted because two copies would free the same XXH3 state.
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  void Add(std::string_view bytes) { XXH3_128bits_update(state_, bytes.data(), bytes.size()); }
  AudioHash Result(std::uint64_t length) const {
    const XXH128_hash_t h = XXH3_128bits_digest(state_);
    return {h.low64, h.high64, length};
  }

 private:
  XXH3_state_t* state_;
};

// Hashes the span and fingerprints its start, block by block as `read` gives them; nullopt when
// a block cannot be read whole.
std::optional<SongSound> Listen(
    const AudioSpan& span, AcousticPrinter* printer,
    const std::function<std::string_view(std::uint64_t, std::size_t)>& read) {
  SongSound sound;
  sound.framesFound = span.framesFound;
  sound.printMade = printer != nullptr;
  Hasher hasher;
  bool started = false;
  bool feeding = false;
  for (std::uint64_t at = span.begin; at < span.end;) {
    // For example, a 2.5 MiB span is read as two 1 MiB blocks and one 0.5 MiB block.
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kSoundReadBlock, span.end - at));
    const std::string_view block = read(at, want);
    // A short block means the file shrank or failed to read, so no sound is given rather than a
    // hash of part of it.
    if (block.size() != want) return std::nullopt;
    if (at == span.begin && span.framesFound) {
      // Stream information comes only from the first block of an MPEG span. Without it no
      // fingerprint is started, though printMade stays true whenever a printer exists.
      if (auto info = StreamInfoOf(block, span.Length())) {
        sound.bitRate = info->bitRate;
        sound.duration = info->duration;
        started = feeding = printer && printer->Start(info->sampleRate);
      }
    }
    hasher.Add(block);
    // Feeding stops for good once Feed returns false, while hashing continues to the end of the
    // span.
    if (feeding) feeding = printer->Feed(block.data(), block.size());
    at += want;
  }
  if (started) sound.print = printer->Finish();
  sound.audio = hasher.Result(span.Length());
  return sound;
}

}  // namespace

SoundReader::SoundReader(bool prints)
    : printer_(prints && AcousticPrintsAvailable() ? std::make_unique<AcousticPrinter>() : nullptr),
      buffer_(kSoundReadBlock) {}

SoundReader::~SoundReader() = default;

std::optional<SongSound> SoundReader::Read(const fs::path& file, SoundFailure* why) {
  auto fail = [&](SoundFailure failure) -> std::optional<SongSound> {
    if (why) *why = failure;
    return std::nullopt;
  };
  // Not blocking: a named pipe in the music folder must not hang the run.
  const platform::InputFile in(file);
  switch (in.opening()) {
    case platform::InputFile::Opening::Opened:
      break;
    case platform::InputFile::Opening::Missing:
      return fail(SoundFailure::Missing);
    case platform::InputFile::Opening::NotAFile:
      return fail(SoundFailure::NotAFile);
    case platform::InputFile::Opening::Failed:
      return fail(SoundFailure::Unreadable);
  }
  in.ExpectSequentialReading();
  FileBytes bytes(in);
  const AudioSpan span = FindAudioSpan(bytes);
  auto sound = Listen(span, printer_.get(), [&](std::uint64_t at, std::size_t length) {
    // The view points into buffer_ and stays valid only until the next read. Listen uses each
    // block before asking for the next one.
    return std::string_view(buffer_.data(), ReadFully(in, buffer_.data(), length, at));
  });
  if (!sound) return fail(SoundFailure::Unreadable);
  return sound;
}

SongSound SoundReader::FromBytes(std::string_view bytes) {
  MemoryBytes source(bytes);
  const AudioSpan span = FindAudioSpan(source);
  // The whole file is in memory, so each block is a slice of bytes.
  return *Listen(span, printer_.get(), [&](std::uint64_t at, std::size_t length) {
    return bytes.substr(static_cast<std::size_t>(at), length);
  });
}

}  // namespace kvx
