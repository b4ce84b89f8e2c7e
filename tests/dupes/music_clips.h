#pragma once
// Short songs for the sound tests, made at test time: a synthesized band (chords with
// overtones, a bass line, a melody and drums) whose key, chords, tempo and tune follow from a
// song number, encoded to MP3 by lame. Fingerprints need music: pure tones or noise would tell
// nothing of how recordings are told apart.

#include <filesystem>
#include <string>
#include <vector>

namespace kvx::test {

namespace fs = std::filesystem;

// The WAV bytes (44.1 kHz, 16-bit stereo) of `seconds` of song `song` from `startAt` seconds on;
// `gain` scales the whole. Songs three apart differ only in their tune.
std::string MusicWav(int song, double seconds, double startAt = 0, double gain = 1);

// Encodes the WAV file with lame and the options given (a bit rate: {"-b", "128"}); throws when
// lame is missing or fails.
void EncodeMp3(const fs::path& wav, const fs::path& mp3, const std::vector<std::string>& options);

// The clips the tests share, made once in the build folder.
struct MusicClips {
  fs::path song1At128, song1At192, song1At320;  // the same recording at three bit rates
  fs::path song1Later;                          // song 1 from 3.1 s on, at 160 kbit/s
  fs::path song1Mono;                           // in mono at 22.05 kHz, 64 kbit/s
  fs::path song2, song3;                        // other songs in the same style, 192 kbit/s
  fs::path otherTune;  // song 1's key, chords, tempo and drums with another tune, 192 kbit/s
};
const MusicClips& Clips();

// Seconds of each clip.
inline constexpr double kClipSeconds = 22;

}  // namespace kvx::test
