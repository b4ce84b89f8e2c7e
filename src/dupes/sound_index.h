#pragma once
// Songs by their sound: which of them are the same file (equal audio hashes) or the same
// recording (fingerprints whose error rate at the best offset is low enough). Candidates for the
// latter come from an index of the fingerprints' items, so that a lookup costs about the same
// among a thousand songs as among a hundred thousand.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "dupes/print_index.h"
#include "dupes/song_sound.h"

namespace kvx {

enum class SoundMatchKind { SameFile, SameRecording };

struct SoundMatch {
  std::uint32_t song = 0;  // the id Add gave
  SoundMatchKind kind = SoundMatchKind::SameFile;
  double errorRate = 0;  // SameRecording: of the best alignment
};

class SoundIndex {
 public:
  // Adds a song's sound, which must live as long as the index; the id is the number of songs
  // added before. Until Build only the audio hash is looked up; after it each Add is indexed at
  // once.
  std::uint32_t Add(const SongSound* sound);
  // Indexes the fingerprints of the songs added so far, in one go.
  void Build();

  // Every song whose sound matches `sound`, best first: the same file for an equal audio hash,
  // else the same recording. `self` is left out.
  std::vector<SoundMatch> Matches(const SongSound& sound,
                                  std::optional<std::uint32_t> self = std::nullopt) const;
  // The best of them.
  std::optional<SoundMatch> BestMatch(const SongSound& sound,
                                      std::optional<std::uint32_t> self = std::nullopt) const;

  std::size_t size() const { return sounds_.size(); }
  const SongSound& sound(std::uint32_t song) const { return *sounds_[song]; }
  // Bytes the index holds besides the sounds, for the benchmark.
  std::size_t MemoryBytes() const;

 private:
  struct HashKey {
    std::size_t operator()(const AudioHash& h) const { return static_cast<std::size_t>(h.low); }
  };

  std::vector<const SongSound*> sounds_;
  std::unordered_map<AudioHash, std::vector<std::uint32_t>, HashKey> byHash_;
  PrintIndex prints_;
  bool built_ = false;
};

// How many candidates of the print index are compared in full, best first.
inline constexpr std::size_t kComparedCandidates = 16;

}  // namespace kvx
