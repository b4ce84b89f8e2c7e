// Writing and reading an ESR file of 100,000 songs; reading must stay well under a second.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "formats/esr_file.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSongs = 100000;

// Each song is built from n alone, so every pass writes the same file; artists repeat every 500
// songs, and odd n get the mood "Fast" while even n leave it empty. For example, n = 1234 gives
// artist 234.
kvx::TSongData SongNumber(int n) {
  kvx::TSongData s;
  s.Path = "\\ROCK\\ARTIST " + std::to_string(n % 500) + "\\SONG " + std::to_string(n) + ".MP3";
  s.Title = "Song " + std::to_string(n);
  s.Artist = "Artist " + std::to_string(n % 500);
  s.Category = "Rock";
  s.Mood = n % 2 ? "Fast" : "";
  s.Language = "English";
  s.DayPart = "Day";
  // The Time field stays between 180.25 and 299.25; n = 1234 gives 180 + 34 + 0.25 = 214.25.
  s.Time = 180 + n % 120 + 0.25;
  s.Intro = 12.5;
  s.Protect = 30;
  s.FadeInLen = 1.5;
  s.FadeOutLen = 3;
  s.MixOut = 175;
  s.StartVol = 100;
  s.EndVol = 100;
  return s;
}

fs::path BenchFile() { return fs::temp_directory_path() / "kvx_esr_bench.esr"; }

void WriteFile(const fs::path& file) {
  fs::remove(file);
  kvx::EsrWriter writer(file);
  for (int n = 1; n <= kSongs; ++n) writer.OutIniData(n, SongNumber(n));
  writer.Close(1, kSongs);
}

void BM_EsrWrite100k(benchmark::State& state) {
  const fs::path file = BenchFile();
  for (auto _ : state) WriteFile(file);
  // The size comes from the last pass's file, which stays on disk until the next line.
  state.counters["bytes"] = static_cast<double>(fs::file_size(file));
  fs::remove(file);
}
BENCHMARK(BM_EsrWrite100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The import's reading: open once, then every song up to Count.
void BM_EsrRead100k(benchmark::State& state) {
  const fs::path file = BenchFile();
  // The file is written once, outside the timed loop, so only opening and reading are measured.
  WriteFile(file);
  for (auto _ : state) {
    kvx::EsrReader reader = kvx::EsrReader::Open(file);
    kvx::TSongData song;
    int read = 0;
    for (std::int32_t n : reader.SongNumbers(reader.Count())) read += reader.ReadSong(n, song);
    if (read != kSongs) state.SkipWithError("songs lost");
    benchmark::DoNotOptimize(song);
  }
  fs::remove(file);
}
BENCHMARK(BM_EsrRead100k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
