/*
 * Groups a base's songs whose sounds match or whose titles and artists agree. Songs with known
 * sounds go into one SoundIndex, their matching pairs are found on several threads, and a
 * union-find merges each pair into a component. Every component of two or more rows becomes a
 * SameFile or SameRecording group, and every title-and-artist key shared across components becomes
 * a SameTitleAndArtist group. All groups are finally ordered by kind and by their first path.
 */
#include "dupes/dupe_groups.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <thread>

#include "common/enum_names.h"
#include "common/upper_text.h"
#include "dupes/sound_index.h"

namespace kvx {
namespace {

class Components {
 public:
  explicit Components(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
  // Path halving: each step points a node at its grandparent. With parent {0, 0, 1}, Root(2) sets
  // parent[2] to 0 and returns 0.
  std::size_t Root(std::size_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void Join(std::size_t a, std::size_t b) {
    a = Root(a);
    b = Root(b);
    // The larger root hangs under the smaller, so every component's root is its lowest row number.
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<std::size_t> parent_;
};

std::string Normalized(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : UpperText(text)) {
    if (c == ' ' || c == '\t') {
      // Leading blanks never set the flag, because out is still empty, and trailing ones are never
      // written. For example "  a \t b " becomes "A B".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Pairs of matching rows, found on `threads` threads, each taking every threads-th song.
std::vector<std::pair<std::size_t, std::size_t>> MatchingPairs(
    const SoundIndex& index, const std::vector<std::size_t>& rowOf, int threads) {
  unsigned count = threads > 0 ? static_cast<unsigned>(threads)
                               : std::max(1u, std::thread::hardware_concurrency());
  // At most one thread per 64 indexed songs, plus one. For example 100 songs allow at most 2
  // threads, whatever `threads` asks for.
  count = std::max(1u, std::min<unsigned>(count, static_cast<unsigned>(index.size() / 64 + 1)));
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> found(count);
  auto work = [&](unsigned t) {
    // Each thread writes only its own found[t], so no lock is needed; the index's song ids are
    // mapped back to table rows through rowOf.
    for (std::size_t id = t; id < index.size(); id += count)
      for (const SoundMatch& m : index.Matches(index.sound(static_cast<std::uint32_t>(id)),
                                               static_cast<std::uint32_t>(id)))
        found[t].emplace_back(rowOf[id], rowOf[m.song]);
  };
  std::vector<std::thread> workers;
  for (unsigned t = 1; t < count; ++t) workers.emplace_back(work, t);
  work(0);
  for (std::thread& w : workers) w.join();
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (auto& part : found) pairs.insert(pairs.end(), part.begin(), part.end());
  return pairs;
}

}  // namespace

constexpr EnumName<DupeGroupKind> kDupeGroupKinds[] = {
    {DupeGroupKind::SameFile, "same-file", "один и тот же файл"},
    {DupeGroupKind::SameRecording, "same-recording", "одна и та же запись"},
    {DupeGroupKind::SameTitleAndArtist, "same-title-artist",
     "то же название и исполнитель, разные записи"},
};
static_assert(ListedInOrder(kDupeGroupKinds));

const char* DupeGroupKindText(DupeGroupKind kind) { return EnumText(kDupeGroupKinds, kind); }

const char* DupeGroupKindKey(DupeGroupKind kind) { return EnumKey(kDupeGroupKinds, kind); }

std::string TitleArtistKey(const BaseSongRow& row) {
  std::string title = Normalized(row.title);
  if (title.empty()) return {};
  return Normalized(row.artist) + '\n' + title;
}

DupeReport FindDupeGroups(const std::vector<BaseSongRow>& rows,
                          const std::vector<SongSoundSlot>& sounds, int threads) {
  DupeReport report;
  SoundIndex index;
  std::vector<std::size_t> rowOf;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (sounds[r].state != SoundState::Known) {
      report.unchecked.push_back(r);
      continue;
    }
    index.Add(sounds[r].sound);
    rowOf.push_back(r);
  }
  index.Build();
  // Sized for all rows, but only rows with known sounds are ever joined or looked up.
  Components same(rows.size());
  for (auto [a, b] : MatchingPairs(index, rowOf, threads)) same.Join(a, b);

  std::map<std::size_t, std::vector<std::size_t>> byRoot;
  for (std::size_t r : rowOf) byRoot[same.Root(r)].push_back(r);
  auto byPath = [&](std::size_t a, std::size_t b) { return rows[a].path < rows[b].path; };
  for (auto& [root, members] : byRoot) {
    if (members.size() < 2) continue;
    const AudioHash& first = sounds[members.front()].sound->audio;
    // SameFile needs a non-empty audio hash shared by every member; otherwise, and as soon as one
    // member differs, the group is SameRecording.
    const bool oneFile = std::all_of(members.begin(), members.end(), [&](std::size_t r) {
      return !first.Empty() && sounds[r].sound->audio == first;
    });
    std::sort(members.begin(), members.end(), byPath);
    report.groups.push_back(
        {oneFile ? DupeGroupKind::SameFile : DupeGroupKind::SameRecording, std::move(members)});
  }

  std::map<std::string, std::vector<std::size_t>> byTitle;
  for (std::size_t r : rowOf)
    if (std::string key = TitleArtistKey(rows[r]); !key.empty()) byTitle[key].push_back(r);
  for (auto& [key, members] : byTitle) {
    if (members.size() < 2) continue;
    const std::size_t root = same.Root(members.front());
    // A title key whose rows already form one sound group adds nothing; it is reported only when
    // at least one row lies in another component.
    if (std::all_of(members.begin(), members.end(),
                    [&](std::size_t r) { return same.Root(r) == root; }))
      continue;
    std::sort(members.begin(), members.end(), byPath);
    report.groups.push_back({DupeGroupKind::SameTitleAndArtist, std::move(members)});
  }

  // Stable, so groups of one kind keep their map order when first paths tie. Members were sorted
  // by path earlier, so front() is the smallest path.
  std::stable_sort(report.groups.begin(), report.groups.end(),
                   [&](const DupeGroup& a, const DupeGroup& b) {
                     if (a.kind != b.kind) return a.kind < b.kind;
                     return rows[a.songs.front()].path < rows[b.songs.front()].path;
                   });
  return report;
}

}  // namespace kvx
