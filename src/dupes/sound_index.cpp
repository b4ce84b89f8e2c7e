/*
 * Looks up songs by sound. A map from non-empty audio hashes to song ids finds the same file.
 * PrintIndex proposes candidates for the same recording, and BestAlignment confirms each one near
 * its offset. Ids are positions in sounds_, and Build hands the print index one slot per song so
 * that ids line up. Add indexes prints directly only after Build.
 */
#include "dupes/sound_index.h"

#include <algorithm>

#include "dupes/print_compare.h"

namespace kvx {
namespace {

// The candidate's offset is where most items agree; the best error rate may lie an item or two
// beside it.
constexpr int kOffsetSlack = 2;

}  // namespace

std::uint32_t SoundIndex::Add(const SongSound* sound) {
  const auto id = static_cast<std::uint32_t>(sounds_.size());
  sounds_.push_back(sound);
  // An empty hash is never indexed, so files with no audio are never reported as the same file.
  if (!sound->audio.Empty()) byHash_[sound->audio].push_back(id);
  if (built_ && !sound->print.empty()) prints_.Add(id, sound->print);
  return id;
}

void SoundIndex::Build() {
  std::vector<const AcousticPrint*> prints;
  prints.reserve(sounds_.size());
  // A null slot for a song without a print keeps each print at its song's id.
  for (const SongSound* s : sounds_) prints.push_back(s->print.empty() ? nullptr : &s->print);
  prints_.Build(prints);
  built_ = true;
}

std::vector<SoundMatch> SoundIndex::Matches(const SongSound& sound,
                                            std::optional<std::uint32_t> self) const {
  std::vector<SoundMatch> found;
  // SameFile matches come first, in the order they were added. std::optional compares unequal to
  // any id when self is nullopt.
  if (!sound.audio.Empty())
    if (auto it = byHash_.find(sound.audio); it != byHash_.end())
      for (std::uint32_t id : it->second)
        if (id != self) found.push_back({id, SoundMatchKind::SameFile, 0});
  if (sound.print.empty() || !built_) return found;
  std::vector<SoundMatch> recordings;
  for (const PrintCandidate& c : prints_.Candidates(sound.print, kComparedCandidates)) {
    if (c.id == self) continue;
    const SongSound& other = *sounds_[c.id];
    // Skipped so that a song matching by hash is not reported twice.
    if (!sound.audio.Empty() && other.audio == sound.audio) continue;  // found above
    const auto best =
        BestAlignment(other.print, sound.print, c.offset - kOffsetSlack, c.offset + kOffsetSlack);
    if (best && SameRecording(*best))
      recordings.push_back({c.id, SoundMatchKind::SameRecording, best->errorRate});
  }
  // Sorting is stable, so candidates with equal error rates keep the print index's order.
  std::stable_sort(
      recordings.begin(), recordings.end(),
      [](const SoundMatch& a, const SoundMatch& b) { return a.errorRate < b.errorRate; });
  found.insert(found.end(), recordings.begin(), recordings.end());
  return found;
}

std::optional<SoundMatch> SoundIndex::BestMatch(const SongSound& sound,
                                                std::optional<std::uint32_t> self) const {
  auto found = Matches(sound, self);
  if (found.empty()) return std::nullopt;
  // Because SameFile matches lead the list, an equal hash always beats any recording match.
  return found.front();
}

std::size_t SoundIndex::MemoryBytes() const {
  return sounds_.capacity() * sizeof(void*) + byHash_.size() * 48 + prints_.MemoryBytes();
}

}  // namespace kvx
