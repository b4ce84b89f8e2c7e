// The song table at the size of a large station: 100,000 songs. Targets: each list under 0.3 s,
// a locate and a store each well under 0.1 ms on average.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/demo_base.h"
#include "base/song_base.h"
#include "base/song_table.h"
#include "base/store_song.h"

namespace {

namespace fs = std::filesystem;
using kvx::RootField;

constexpr int kSongs = 100000;
// Operations per timed iteration of BM_Locate and BM_Store; the per_locate and per_store counters
// divide the time by it.
constexpr int kOperations = 10000;

// Builds a demo song table in a folder named after the process id, opens it, and collects every
// song path once for all benchmarks to share.
struct BenchBase {
  fs::path dir;
  std::unique_ptr<kvx::SongTable> table;
  std::vector<std::string> paths;  // every FPath, in song-list order

  BenchBase() {
    dir = fs::temp_directory_path() / ("kvx-base-bench-" + std::to_string(getpid()));
    // Removes any folder left by an earlier run with the same process id.
    fs::remove_all(dir);
    const auto start = std::chrono::steady_clock::now();
    kvx::MakeDemoBase(dir, kSongs, 1, false);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "demo table of %d songs made in %.2f s\n", kSongs, took.count());
    table = kvx::OpenSongTable(kvx::SongTablePathOf(dir.string()));
    // A null root lists the songs of every category.
    table->SelectSongs(RootField::Category, nullptr,
                       [&](const kvx::SongListRow& r) { paths.emplace_back(r.Path); });
  }
  ~BenchBase() {
    table.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

BenchBase& base() {
  // A function-local static builds the base on the first call and removes it at program exit.
  static BenchBase b;
  return b;
}

// Paths to work on: a fixed sample of the table's rows.
std::vector<std::string> samplePaths(int n) {
  // A fixed seed gives each run the same sample; paths may repeat, since each is drawn
  // independently.
  std::mt19937 engine(42);
  std::vector<std::string> out;
  const auto& all = base().paths;
  for (int i = 0; i < n; ++i) out.push_back(all[engine() % all.size()]);
  return out;
}

void BM_RootList(benchmark::State& state) {
  const auto field = static_cast<RootField>(state.range(0));
  std::size_t roots = 0;
  // Only the last iteration's count is kept, for the label.
  for (auto _ : state) roots = base().table->SelectRoots(field).size();
  state.SetLabel(std::string(kvx::RootFieldName(field)) + ", " + std::to_string(roots) + " roots");
}
BENCHMARK(BM_RootList)
    ->Arg(static_cast<int>(RootField::Category))
    ->Arg(static_cast<int>(RootField::Artist))
    ->Arg(static_cast<int>(RootField::DateAdd))
    ->Unit(benchmark::kMillisecond);

void BM_SongList(benchmark::State& state) {
  const bool oneRoot = state.range(0) != 0;
  // at(1) takes the second category root and throws if there are fewer than two.
  const std::string root = base().table->SelectRoots(RootField::Category).at(1);
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    base().table->SelectSongs(RootField::Category, oneRoot ? &root : nullptr,
                              [&](const kvx::SongListRow& r) {
                                benchmark::DoNotOptimize(r.Name.data());
                                ++rows;
                              });
  }
  state.SetLabel(std::to_string(rows) + (oneRoot ? " songs of one category" : " songs, all"));
}
BENCHMARK(BM_SongList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Locate(benchmark::State& state) {
  const auto paths = samplePaths(kOperations);
  auto& table = *base().table;
  for (auto _ : state) {
    for (const auto& p : paths) {
      // Each locate is preceded by First, which resets the table's position.
      table.First();
      if (!table.Locate(p)) state.SkipWithError("a path was not found");
      benchmark::DoNotOptimize(table.AsText("FName"));
    }
  }
  // kIsRate with kInvert turns the count into seconds per locate: 10,000 locates over 5 iterations
  // in 0.5 s gives 10 microseconds each.
  state.counters["per_locate"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kOperations,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Locate)->Unit(benchmark::kMillisecond);

// Half the stores rewrite existing rows (KeepFileRewriteRow), half add new ones; one transaction
// per run as an import does.
void BM_Store(benchmark::State& state) {
  const auto existing = samplePaths(kOperations / 2);
  auto& table = *base().table;
  int run = 0;
  for (auto _ : state) {
    // The run number keeps new paths unique across iterations, since committed rows stay in the
    // table.
    ++run;
    kvx::StoreTransaction transaction(table);
    for (int i = 0; i < kOperations; ++i) {
      kvx::TSongData song;
      song.Title = "Bench";
      song.Time = 200 + i % 100;
      // Odd i rewrites existing[i / 2], so i = 7 uses existing[3]; even i adds a path such as
      // \BENCH\1\6.MP3 on the first run.
      song.Path = i % 2 ? existing[i / 2]
                        : "\\BENCH\\" + std::to_string(run) + "\\" + std::to_string(i) + ".MP3";
      benchmark::DoNotOptimize(kvx::StoreSong(table, song, kvx::ReplacePolicy::KeepFileRewriteRow));
    }
    // One commit covers all 10,000 stores of the iteration.
    transaction.Commit();
  }
  state.counters["per_store"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kOperations,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Store)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Unknown flags are printed and end the program with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  base();  // made before the first timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
