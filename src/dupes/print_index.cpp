#include "dupes/print_index.h"

#include <algorithm>
#include <bit>

namespace kvx {
namespace {

// Every other item of an indexed print is enough: a query looks up all of its own, so each
// offset still meets half the shared items, and the index is half the size.
constexpr std::size_t kIndexStep = 2;
constexpr std::size_t kMostPositions = std::size_t{1} << PrintIndex::kPositionBits;
// A bucket this crowded holds an item that half the songs share (a near-silence): it tells
// nothing, and looking through it would cost more than the rest of the lookup.
constexpr std::size_t kCrowdedBucket = 2048;
// Offsets are kept as unsigned, moved up by this.
constexpr int kOffsetBias = 1 << 16;

}  // namespace

std::uint32_t PrintIndex::bucketOf(std::uint32_t item) const {
  // Fibonacci hashing: the items' bits are far from uniform.
  return bucketBits_ == 0 ? 0 : (item * 0x9E3779B1u) >> (32 - bucketBits_);
}

template <typename Each>
void PrintIndex::forEachEntry(const AcousticPrint& print, Each each) const {
  const std::size_t n = std::min(print.size(), kMostPositions);
  for (std::size_t i = 0; i < n; i += kIndexStep) each(print[i], static_cast<std::uint32_t>(i));
}

void PrintIndex::Build(const std::vector<const AcousticPrint*>& prints) {
  added_.clear();
  std::size_t total = 0;
  for (std::size_t id = 0; id < prints.size() && id < kMostIds; ++id)
    if (prints[id]) total += (std::min(prints[id]->size(), kMostPositions) + 1) / kIndexStep;
  // About four entries a bucket.
  bucketBits_ = std::max(8, static_cast<int>(std::bit_width(total / 4)));
  starts_.assign((std::size_t{1} << bucketBits_) + 1, 0);
  auto each = [&](auto&& visit) {
    for (std::size_t id = 0; id < prints.size() && id < kMostIds; ++id)
      if (prints[id])
        forEachEntry(*prints[id], [&](std::uint32_t item, std::uint32_t position) {
          visit(bucketOf(item), static_cast<std::uint32_t>(id) << kPositionBits | position);
        });
  };
  each([&](std::uint32_t bucket, std::uint32_t) { ++starts_[bucket + 1]; });
  for (std::size_t b = 1; b < starts_.size(); ++b) starts_[b] += starts_[b - 1];
  entries_.assign(starts_.back(), 0);
  std::vector<std::uint32_t> fill(starts_.begin(), starts_.end() - 1);
  each([&](std::uint32_t bucket, std::uint32_t entry) { entries_[fill[bucket]++] = entry; });
}

void PrintIndex::Add(std::uint32_t id, const AcousticPrint& print) {
  if (id >= kMostIds) return;
  if (starts_.empty()) Build({});
  forEachEntry(print, [&](std::uint32_t item, std::uint32_t position) {
    added_[bucketOf(item)].push_back(id << kPositionBits | position);
  });
}

std::vector<PrintCandidate> PrintIndex::Candidates(const AcousticPrint& print,
                                                   std::size_t most) const {
  std::vector<PrintCandidate> found;
  if (starts_.empty() || most == 0) return found;
  // (id, offset) of every shared item, sorted so that each pair's votes lie together.
  std::vector<std::uint64_t> votes;
  auto vote = [&](std::uint32_t entry, std::size_t at) {
    const std::uint32_t id = entry >> kPositionBits;
    const int offset = static_cast<int>(entry & (kMostPositions - 1)) - static_cast<int>(at);
    votes.push_back(std::uint64_t{id} << 32 | static_cast<std::uint32_t>(offset + kOffsetBias));
  };
  for (std::size_t at = 0; at < print.size(); ++at) {
    const std::uint32_t bucket = bucketOf(print[at]);
    const std::uint32_t begin = starts_[bucket], end = starts_[bucket + 1];
    if (end - begin <= kCrowdedBucket)
      for (std::uint32_t e = begin; e < end; ++e) vote(entries_[e], at);
    if (!added_.empty())
      if (auto it = added_.find(bucket); it != added_.end() && it->second.size() <= kCrowdedBucket)
        for (std::uint32_t entry : it->second) vote(entry, at);
  }
  std::sort(votes.begin(), votes.end());
  // Runs of one (id, offset); an offset's votes count those of the offsets beside it, since a
  // start that falls between two items splits the shared ones between neighbouring offsets.
  struct Run {
    std::uint64_t key;
    int count;
  };
  std::vector<Run> runs;
  for (std::uint64_t v : votes) {
    if (!runs.empty() && runs.back().key == v)
      ++runs.back().count;
    else
      runs.push_back({v, 1});
  }
  for (std::size_t r = 0; r < runs.size(); ++r) {
    int total = runs[r].count;
    if (r > 0 && runs[r - 1].key + 1 == runs[r].key) total += runs[r - 1].count;
    if (r + 1 < runs.size() && runs[r + 1].key == runs[r].key + 1) total += runs[r + 1].count;
    if (total < kFewestVotes) continue;
    const auto id = static_cast<std::uint32_t>(runs[r].key >> 32);
    const int offset = static_cast<int>(runs[r].key & 0xFFFFFFFFu) - kOffsetBias;
    // One candidate an id: its best offset.
    if (!found.empty() && found.back().id == id) {
      if (total > found.back().votes) found.back() = {id, offset, total};
    } else {
      found.push_back({id, offset, total});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const PrintCandidate& a, const PrintCandidate& b) { return a.votes > b.votes; });
  if (found.size() > most) found.resize(most);
  return found;
}

std::size_t PrintIndex::MemoryBytes() const {
  std::size_t bytes = (starts_.capacity() + entries_.capacity()) * sizeof(std::uint32_t);
  for (const auto& [bucket, entries] : added_)
    bytes += 32 + entries.capacity() * sizeof(std::uint32_t);
  return bytes;
}

}  // namespace kvx
