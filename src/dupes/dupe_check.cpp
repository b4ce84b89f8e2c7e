/*
 * Answers, for each song an import brings, whether its sound is already in the base or among the
 * run's earlier songs. The constructor indexes in base_ the sounds the cache already holds and
 * queues the rest in unknown_, which ReadUnknown may read and index later. Check looks in base_
 * first, then in incoming_, and adds every checked song to incoming_. SoundPrefetch reads files on
 * worker threads that claim indexes from a shared counter and hand results to Take under a mutex.
 */
#include "dupes/dupe_check.h"

#include <algorithm>

#include "dupes/sound_reader.h"

namespace kvx {

DupeCheck::DupeCheck(const fs::path& baseFolder, const fs::path& musicFolder, SongTable& table,
                     RunFrontEnd& front)
    : sounds_(baseFolder, musicFolder) {
  // One selection: stepping a cursor through the rows costs many times more.
  table.SelectSongs(RootField::Category, nullptr,
                    [&](const SongListRow& row) { paths_.emplace_back(row.Path); });
  // With false no sound is read, so songs the cache cannot answer for come back NotRead;
  // known.songs lines up with paths_ index by index.
  const SoundsUpdate known = sounds_.Update(paths_, front, false);
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    // Songs in any state other than Known or NotRead are dropped here: neither indexed nor counted
    // in unknown().
    if (known.songs[i].state == SoundState::Known) {
      baseSong_.push_back(i);
      base_.Add(known.songs[i].sound);
    } else if (known.songs[i].state == SoundState::NotRead) {
      unknown_.push_back(i);
    }
  }
  base_.Build();
  incoming_.Build();
}

SoundsUpdate DupeCheck::ReadUnknown(RunFrontEnd& front, const std::atomic<bool>* stop) {
  std::vector<std::string> paths;
  for (std::size_t i : unknown_) paths.push_back(paths_[i]);
  SoundsUpdate update = sounds_.Update(paths, front, true, stop);
  std::vector<std::size_t> still;
  for (std::size_t k = 0; k < unknown_.size(); ++k) {
    if (update.songs[k].state == SoundState::Known) {
      baseSong_.push_back(unknown_[k]);
      base_.Add(update.songs[k].sound);
    } else if (update.songs[k].state == SoundState::NotRead) {
      still.push_back(unknown_[k]);
    }
  }
  // Only songs that are still NotRead stay queued, so a second call retries just those.
  unknown_ = std::move(still);
  return update;
}

std::optional<DupeFound> DupeCheck::Check(std::size_t incoming, const SongSound& sound) {
  std::optional<DupeFound> found;
  // A base match wins even when an earlier incoming song would fit better, since incoming_ is
  // searched only when base_ finds nothing.
  if (auto m = base_.BestMatch(sound)) {
    found = DupeFound{true, paths_[baseSong_[m->song]], 0, m->kind, m->errorRate};
  } else if (auto m = incoming_.BestMatch(sound)) {
    found = DupeFound{false, {}, incomingNumber_[m->song], m->kind, m->errorRate};
  }
  // A deque keeps its elements in place on push_back, so the pointer handed to incoming_ stays
  // valid as more songs arrive.
  incomingSounds_.push_back(sound);
  incomingNumber_.push_back(incoming);
  incoming_.Add(&incomingSounds_.back());
  return found;
}

void DupeCheck::Brought(const std::string& songPath, const fs::path& file, const SongSound& sound) {
  if (auto stamp = StampOf(file)) sounds_.cache().Put({songPath, *stamp, sound});
}

bool DupeCheck::Flush() { return sounds_.cache().Flush(); }

SoundPrefetch::SoundPrefetch(std::vector<fs::path> files, int threads)
    : files_(std::move(files)), sounds_(files_.size()), ready_(files_.size(), 0) {
  unsigned count = threads > 0 ? static_cast<unsigned>(threads)
                               : std::max(1u, std::thread::hardware_concurrency());
  count = std::min<unsigned>(count, static_cast<unsigned>(files_.size()));
  for (unsigned t = 0; t < count; ++t)
    workers_.emplace_back([this] {
      SoundReader reader;
      for (;;) {
        if (stop_) return;
        // The atomic increment gives each index to exactly one worker; indexes past the end make
        // the worker quit.
        const std::size_t i = next_++;
        if (i >= files_.size()) return;
        auto sound = reader.Read(files_[i]);
        std::lock_guard lock(mutex_);
        sounds_[i] = std::move(sound);
        ready_[i] = 1;
        done_.notify_all();
      }
    });
}

SoundPrefetch::~SoundPrefetch() {
  stop_ = true;
  for (std::thread& t : workers_) t.join();
}

std::optional<SongSound> SoundPrefetch::Take(std::size_t i) {
  std::unique_lock lock(mutex_);
  // The predicate makes the wait ignore wakeups meant for other indexes, since each stored sound
  // notifies all waiters.
  done_.wait(lock, [&] { return ready_[i] != 0; });
  return std::move(sounds_[i]);
}

}  // namespace kvx
