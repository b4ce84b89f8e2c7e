#include "export/add_songs.h"

#include <cstdint>

#include "common/delay.h"

namespace kvx {

void AddSongsToList(ExportList& list, const std::vector<TSongItem>& songs,
                    const std::function<void(int percent)>& progress) {
  const auto n = static_cast<std::int64_t>(songs.size());
  std::int64_t k = 0;
  for (const TSongItem& song : songs) {
    list.InsertInList(song);
    ++k;
    if (progress) progress(static_cast<int>(k * 100 / n));
    if (k % 10 == 0) Delay(10);
  }
}

}  // namespace kvx
