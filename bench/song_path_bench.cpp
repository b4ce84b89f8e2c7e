// Joining song paths over a music folder whose names differ in case from the upper-cased song
// paths, and listing a large import folder. Target: 100,000 joins well under a second once the
// listings are cached; a listing of 20,000 files well under a second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/song_path.h"
#include "common/upper_text.h"
#include "folders/file_list.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 200;

struct Music {
  fs::path dir;
  std::vector<std::string> songPaths;  // upper-cased, as the table holds them

  Music() {
    dir = fs::temp_directory_path() / ("kvx-path-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    for (int f = 0; f < kFolders; ++f) {
      std::string folder = "Artist " + std::to_string(f);
      fs::create_directories(dir / folder);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        std::string file = "Song " + std::to_string(i) + ".mp3";
        std::ofstream(dir / folder / file);
        songPaths.push_back(kvx::UpperText("\\" + folder + "\\" + file));
      }
    }
  }
  ~Music() { fs::remove_all(dir); }
};

Music& music() {
  static Music m;
  return m;
}

// One run: a fresh resolver joining 100,000 song paths (each file five times).
void BM_Join100000(benchmark::State& state) {
  auto& m = music();
  for (auto _ : state) {
    kvx::PathResolver resolver;
    for (int round = 0; round < 5; ++round)
      for (const auto& p : m.songPaths) benchmark::DoNotOptimize(resolver.Join(m.dir, p));
  }
}
BENCHMARK(BM_Join100000)->Unit(benchmark::kMillisecond);

void BM_ListFolderOf20000(benchmark::State& state) {
  auto& m = music();
  fs::path flat = m.dir / "flat";
  if (!fs::exists(flat)) {
    fs::create_directory(flat);
    for (int i = 0; i < kFolders * kFilesPerFolder; ++i)
      std::ofstream(flat / ("Song " + std::to_string(i) + ".MP3"));
  }
  for (auto _ : state) benchmark::DoNotOptimize(kvx::ListFiles(flat, ".mp3"));
}
BENCHMARK(BM_ListFolderOf20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
