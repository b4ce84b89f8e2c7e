#pragma once
// Songs written into a song base for tests and benchmarks: texts given in UTF-8, stored as the
// table holds them (CP1251), in one transaction.

#include <filesystem>
#include <string>
#include <vector>

#include "base/song_base.h"
#include "base/song_table.h"
#include "common/cp1251.h"

namespace kvx::test {

struct TestSong {
  std::string name, path, artist, category;
  double dateAdd = 0;  // a date-time, days since 30 December 1899
};

inline void AddSongs(const std::filesystem::path& baseDir, const std::vector<TestSong>& songs) {
  auto table = OpenSongTable(SongTablePathOf(baseDir.string()));
  table->BeginTransaction();
  for (const TestSong& song : songs) {
    table->Append();
    table->SetText("FName", Utf8ToCp1251(song.name));
    table->SetText("FPath", Utf8ToCp1251(song.path));
    table->SetText("FArtist", Utf8ToCp1251(song.artist));
    table->SetText("FCategory", Utf8ToCp1251(song.category));
    table->SetDateTime("FDateAdd", song.dateAdd);
    table->Post();
  }
  table->CommitTransaction();
}

}  // namespace kvx::test
