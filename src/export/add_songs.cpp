/*
 * Adds songs to the export list while keeping the front end's progress gauge current and yielding
 * to it every tenth song.
 */
#include "export/add_songs.h"

#include <chrono>
#include <cstdint>

#include "run/delay.h"

namespace kvx {

void AddSongsToList(ExportList& list, const std::vector<TSongItem>& songs, RunFrontEnd& front) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSleepEvery = std::chrono::milliseconds(100);
  // Starting one interval back makes the first tenth song sleep.
  auto lastSleep = Clock::now() - kSleepEvery;
  const auto n = static_cast<std::int64_t>(songs.size());
  std::int64_t k = 0;
  for (const TSongItem& song : songs) {
    list.InsertInList(song);
    ++k;
    // n is at least 1 inside the loop. With n = 3, the first song sets 33.
    front.ProgressSet(static_cast<int>(k * 100 / n));
    if (k % 10 != 0) continue;
    if (Clock::now() - lastSleep >= kSleepEvery) {
      Delay(front, 10);
      lastSleep = Clock::now();
    } else {
      Delay(front, 0);
    }
  }
}

}  // namespace kvx
