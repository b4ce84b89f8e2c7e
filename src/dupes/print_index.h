#pragma once
// Finds the fingerprints that share items with a given one, and at which offset, without
// comparing it with every fingerprint: a lookup touches the entries of the items it holds, whose
// number stays about the same however many prints there are.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "dupes/song_sound.h"

namespace kvx {

struct PrintCandidate {
  std::uint32_t id = 0;
  int offset = 0;  // as PrintAlignment: the candidate's item j + offset lies under the query's j
  int votes = 0;   // items shared at that offset and the two beside it
};

class PrintIndex {
 public:
  // Indexes `prints`, print i under id i, replacing what the index held.
  void Build(const std::vector<const AcousticPrint*>& prints);
  // Indexes one more print; fine for a few thousand after Build.
  void Add(std::uint32_t id, const AcousticPrint& print);

  // The prints that share at least kFewestVotes items with `print` at one offset, most votes
  // first, at most `most` of them.
  std::vector<PrintCandidate> Candidates(const AcousticPrint& print, std::size_t most) const;

  // Bytes the index holds, for the benchmark.
  std::size_t MemoryBytes() const;

  // Ids from 2^22 on and items from 1024 on are not indexed.
  static constexpr int kPositionBits = 10;
  static constexpr std::uint32_t kMostIds = 1u << (32 - kPositionBits);
  static constexpr int kFewestVotes = 2;

 private:
  std::uint32_t bucketOf(std::uint32_t item) const;
  template <typename Each>
  void forEachEntry(const AcousticPrint& print, Each each) const;

  int bucketBits_ = 0;
  std::vector<std::uint32_t> starts_;   // of each bucket's entries in entries_, and the end
  std::vector<std::uint32_t> entries_;  // id << kPositionBits | position
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> added_;  // by bucket
};

}  // namespace kvx
