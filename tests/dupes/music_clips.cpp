/*
 * Synthesizes the test songs sample by sample and turns them into shared MP3 clips. Song derives a
 * key, tempo, chord progression and 1024-note melody from its number. MusicWav asks Song for every
 * sample from the start offset on and writes a 16-bit stereo PCM WAV, and EncodeMp3 runs lame on
 * that WAV. Clips makes each named clip once per process: it reuses MP3s already in the clips
 * folder and writes WAVs only for clips that still need encoding.
 */
#include "dupes/music_clips.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <random>
#include <stdexcept>

#include "support/temp_folder.h"

// Passed to posix_spawnp so that lame inherits this process's environment.
extern char** environ;

namespace kvx::test {
namespace {

constexpr int kRate = 44100;
// Raised whenever the music or the encodings change, so that clips kept from before are not used.
constexpr int kClipsVersion = 1;
constexpr double kTwoPi = 2 * std::numbers::pi;

// MIDI-style numbering: 69 gives 440 Hz and 81 gives 880 Hz, each step being a twelfth of an
// octave.
double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Noise that depends only on the sample's place in the song, so that a clip starting later
// holds the same drums.
double Noise(std::int64_t n) {
  // Multiplying, shifting and xoring scramble n so that neighbouring samples get unrelated values.
  // The low 16 bits, 0 to 65535, map onto -1 up to just under 1.
  std::uint64_t x = static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 32;
  return static_cast<double>(x & 0xFFFF) / 32768.0 - 1.0;
}

// A tone with overtones, the upper ones fainter.
double Voice(double hz, double t, int overtones) {
  double v = 0;
  // Overtone k sounds at k times hz with amplitude 1/k: with 4 overtones, the fourth is a quarter
  // as loud as the first.
  for (int k = 1; k <= overtones; ++k) v += std::sin(kTwoPi * hz * k * t) / k;
  return v;
}

class Song {
 public:
  explicit Song(int number) {
    // Seeding from the number makes each song identical in every run and process, so clips made by
    // different test processes agree.
    std::mt19937 random(static_cast<unsigned>(number) * 7919u + 13u);
    // Songs three apart share key, chords and tempo: only the tune tells them apart.
    const int family = number % 3;
    // Family 0 gives root 40 at 96 beats a minute (0.625 s a beat), family 1 root 45 at 107, and
    // family 2 root 50 at 118.
    root_ = 40 + (family * 5) % 12;
    beat_ = 60.0 / (96 + (family * 11) % 40);
    static constexpr std::array<std::array<int, 4>, 4> kProgressions = {
        {{0, 7, 9, 5}, {0, 5, 7, 5}, {9, 5, 0, 7}, {0, 3, 5, 7}}};
    // Only the first three progressions are ever picked, because family runs from 0 to 2.
    progression_ = kProgressions[static_cast<std::size_t>(family)];
    static constexpr std::array<int, 7> kScale = {0, 2, 4, 5, 7, 9, 11};
    int degree = 7;
    // A random walk over scale degrees 0 to 13 (two octaves), moving at most two steps per note;
    // degree 7, the start, is the root three octaves up.
    for (int i = 0; i < 1024; ++i) {
      degree = std::clamp(degree + static_cast<int>(random() % 5) - 2, 0, 13);
      melody_.push_back(root_ + 24 + kScale[static_cast<std::size_t>(degree % 7)] +
                        12 * (degree / 7));
    }
  }

  // Left and right at second `t`, sample `n` of the song.
  std::pair<double, double> At(double t, std::int64_t n) const {
    // The beat and eighth indexes come from t; inBeat and inEighth are the seconds since each
    // began, and they drive the decays.
    const double beats = t / beat_;
    const auto beat = static_cast<std::size_t>(beats);
    const double inBeat = (beats - static_cast<double>(beat)) * beat_;
    // The chord moves every four beats through the progression and repeats every sixteen.
    const int chord = root_ + 12 + progression_[(beat / 4) % 4];
    double pad = 0;
    for (int interval : {0, 4, 7}) pad += Voice(NoteHz(chord + interval), t, 4);
    // The pad swells from half to full volume over the first 1/16 s of each beat.
    pad *= 0.05 * std::min(1.0, inBeat * 8 + 0.5);
    const double bass = 0.18 * Voice(NoteHz(chord - 12), t, 3) * std::exp(-inBeat * 3);
    const auto eighth = static_cast<std::size_t>(beats * 2);
    const double inEighth = (beats * 2 - static_cast<double>(eighth)) * beat_ / 2;
    const double lead =
        0.15 * Voice(NoteHz(melody_[eighth % melody_.size()]), t, 5) * std::exp(-inEighth * 6);
    double drums = 0;
    // Even beats carry a kick whose pitch falls from 120 Hz toward 50 Hz; odd beats carry a noise
    // burst that follows n, the sample's place in the song.
    if (beat % 2 == 0)
      drums += 0.5 * std::sin(kTwoPi * (50 + 70 * std::exp(-inBeat * 30)) * inBeat) *
               std::exp(-inBeat * 10);
    else
      drums += 0.25 * Noise(n) * std::exp(-inBeat * 18);
    // A quieter tick on every eighth; Noise(n + 7) draws different values from the odd-beat noise
    // at the same sample.
    drums += 0.06 * Noise(n + 7) * std::exp(-inEighth * 60);
    // Left and right weigh the lead and the bass differently, so the two channels differ.
    return {pad + bass + lead * 0.8 + drums, pad + bass * 0.9 + lead + drums};
  }

 private:
  int root_;
  double beat_;
  std::array<int, 4> progression_;
  std::vector<int> melody_;
};

void PutLittle(std::string& out, std::uint32_t value, int bytes) {
  // Writes the low `bytes` bytes of value, least significant first: 16 in 4 bytes becomes 0x10, 0,
  // 0, 0.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

}  // namespace

std::string MusicWav(int song, double seconds, double startAt, double gain) {
  const Song music(song);
  // first is startAt's sample index within the whole song, so notes and drums line up with a clip
  // that starts at 0: 3.1 s starts at sample 136710.
  const auto first = static_cast<std::int64_t>(startAt * kRate);
  const auto count = static_cast<std::uint32_t>(seconds * kRate);
  std::string wav = "RIFF";
  // The RIFF size counts the 36 header bytes after it plus the data: a 22 s clip has 970200 frames
  // and 3880800 data bytes.
  PutLittle(wav, 36 + count * 4, 4);
  wav += "WAVEfmt ";
  PutLittle(wav, 16, 4);
  PutLittle(wav, 1, 2);  // PCM
  // Two channels, 44100 frames a second, 176400 bytes a second, 4 bytes a frame and 16 bits a
  // sample.
  PutLittle(wav, 2, 2);
  PutLittle(wav, kRate, 4);
  PutLittle(wav, kRate * 4, 4);
  PutLittle(wav, 4, 2);
  PutLittle(wav, 16, 2);
  wav += "data";
  PutLittle(wav, count * 4, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::int64_t n = first + i;
    const auto [left, right] = music.At(static_cast<double>(n) / kRate, n);
    for (double v : {left, right}) {
      // Scaling by 12000 and clamping makes loud sums saturate at ±32767 rather than wrap; the
      // cast to uint16 keeps the two's-complement bits.
      const auto s = static_cast<std::int16_t>(std::clamp(v * gain * 12000, -32767.0, 32767.0));
      PutLittle(wav, static_cast<std::uint16_t>(s), 2);
    }
  }
  return wav;
}

void EncodeMp3(const fs::path& wav, const fs::path& mp3, const std::vector<std::string>& options) {
  std::vector<std::string> args{"lame", "--quiet"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(wav.string());
  args.push_back(mp3.string());
  std::vector<char*> argv;
  // argv points into the strings in args, so args must outlive the spawn; the list ends with the
  // null pointer that exec requires.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH for lame; a nonzero return means lame could not be started.
  if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("lame not found: scripts/setup.sh installs it");
  int status = 0;
  waitpid(pid, &status, 0);
  // A crash, a nonzero exit or a missing output file each count as failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(mp3))
    throw std::runtime_error("lame failed on " + wav.string());
}

const MusicClips& Clips() {
  // The lambda runs once per process, on the first call; later calls return the same clips.
  static const MusicClips clips = [] {
    // Kept in the build folder for every test process after the first: making them takes
    // seconds. Each is made under a name of this process and renamed into place, so that tests
    // running at once never see half a clip.
    const fs::path folder = KVX_TEST_CLIPS;
    fs::create_directories(folder);
    const std::string mine = std::to_string(::getpid());
    std::map<std::pair<int, double>, fs::path> wavs;
    auto clip = [&](const std::string& name, int song, double startAt,
                    const std::vector<std::string>& options) {
      const fs::path mp3 = folder / (std::to_string(kClipsVersion) + "-" + name + ".mp3");
      // A clip already in the folder is reused as it is, so one test process's work serves the
      // rest.
      if (fs::exists(mp3)) return mp3;
      // WAVs are keyed by song and start, so the four clips of song 1 from 0 s share one WAV, and
      // it is written only when one of them must be encoded.
      fs::path& wav = wavs[{song, startAt}];
      if (wav.empty())
        wav = folder / (std::to_string(song) + "-" + std::to_string(startAt) + "-" + mine + ".wav");
      if (!fs::exists(wav)) WriteBytes(wav, MusicWav(song, kClipSeconds, startAt));
      const fs::path made = folder / (name + "-" + mine + ".mp3");
      EncodeMp3(wav, made, options);
      // Renaming within one folder moves the finished MP3 into place in a single step.
      fs::rename(made, mp3);
      return mp3;
    };
    MusicClips c;
    c.song1At128 = clip("one-128", 1, 0, {"-b", "128"});
    c.song1At192 = clip("one-192", 1, 0, {"-b", "192"});
    c.song1At320 = clip("one-320", 1, 0, {"-b", "320"});
    c.song1Mono = clip("one-mono", 1, 0, {"-b", "64", "-m", "m", "--resample", "22.05"});
    c.song1Later = clip("one-later", 1, 3.1, {"-b", "160"});
    c.song2 = clip("two", 2, 0, {"-b", "192"});
    c.song3 = clip("three", 3, 0, {"-b", "192"});
    c.otherTune = clip("four", 4, 0, {"-b", "192"});
    // The map holds only this process's WAVs, and they are removed once every clip exists.
    for (const auto& [key, wav] : wavs) fs::remove(wav);
    return c;
  }();
  return clips;
}

}  // namespace kvx::test
