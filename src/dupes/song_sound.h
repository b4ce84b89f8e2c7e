#pragma once
// What kvexchange knows of a song's sound: a hash of its audio frames, which tells the same file
// under other tags, and an acoustic fingerprint, which tells the same recording in another
// encoding.

#include <cstdint>
#include <vector>

namespace kvx {

struct AudioHash {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::uint64_t bytes = 0;  // the length of the audio hashed

  bool operator==(const AudioHash&) const = default;
  // No audio to compare: no two files are the same file by an empty hash.
  bool Empty() const { return bytes == 0; }
};

// The fingerprint's items, one per 1365 samples at 11025 Hz (about an eighth of a second).
using AcousticPrint = std::vector<std::uint32_t>;

struct SongSound {
  AudioHash audio;
  bool framesFound = false;  // the audio is MPEG frames (else whatever bytes the file had)
  int bitRate = 0;           // bit/s; 0 when unknown
  double duration = 0;       // seconds; 0 when unknown
  // A fingerprint was attempted; false in a build without the libraries that make them.
  bool printMade = false;
  // Empty when the audio gave too little sound to tell recordings apart (silence, a few seconds,
  // frames that do not decode).
  AcousticPrint print;

  bool operator==(const SongSound&) const = default;
};

}  // namespace kvx
