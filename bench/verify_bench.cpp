// The check of an ESR file of 100,000 songs and of 10,000 tags against their song table: time,
// and the peak memory the check itself adds, which must stay flat (the ESR file's bytes and a few
// bytes per key, nothing per song found).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/demo_base.h"
#include "base/fill_data_file.h"
#include "base/song_base.h"
#include "bench_folder.h"
#include "common/song_path.h"
#include "formats/esr_file.h"
#include "process_memory.h"
#include "tags/song_tags.h"
#include "verify/song_verify.h"

namespace {

namespace fs = std::filesystem;
using namespace kvx;
using kvx::bench::PeakKb;
using kvx::bench::ResetPeak;
using kvx::bench::ResidentKb;

constexpr int kEsrSongs = 100000;
constexpr int kTagSongs = 10000;

// A demo base, an ESR file of every row, and with files the tags of every song written.
struct Exported {
  Exported(const char* name, int songs, bool tags) : folder(name) {
    MakeDemoBase(folder.path(), songs, 5, tags);
    auto table = OpenSongTable(SongTablePathOf(folder.path().string()));
    EsrWriter esr(folder.path() / "all.esr");
    TSongData song;
    PathResolver resolver;
    std::int32_t n = 0;
    for (bool row = table->First(); row; row = table->Next()) {
      FillDataFile(*table, song);
      esr.OutIniData(++n, song);
      if (!tags) continue;
      files.push_back(*resolver.Join(folder.path() / "Music", song.Path));
      UpdateTAGFile(files.back(), song, TagOptions{false, true});
    }
    esr.Close(CopyMode::None, n);
  }
  bench::BenchFolder folder;
  std::vector<fs::path> files;
};

void Report(benchmark::State& state, const VerifySummary& summary, long before) {
  state.counters["songs"] = static_cast<double>(summary.checked());
  state.counters["differing"] = static_cast<double>(summary.differing);
  state.counters["addedPeakKB"] = static_cast<double>(PeakKb() - before);
}

void BM_VerifyEsr100k(benchmark::State& state) {
  static Exported base("kvx-verify-esr-", kEsrSongs, false);
  VerifySummary summary;
  const long before = ResidentKb();
  ResetPeak();
  for (auto _ : state) {
    auto table = OpenSongTable(SongTablePathOf(base.folder.path().string()));
    summary = VerifyEsrSongs(*table, EsrReader::Open(base.folder.path() / "all.esr"),
                             [](const SongDifference&) {});
  }
  Report(state, summary, before);
}
BENCHMARK(BM_VerifyEsr100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VerifyTags10k(benchmark::State& state) {
  static Exported base("kvx-verify-tags-", kTagSongs, true);
  VerifySummary summary;
  const long before = ResidentKb();
  ResetPeak();
  for (auto _ : state) {
    auto table = OpenSongTable(SongTablePathOf(base.folder.path().string()));
    summary = VerifyTagSongs(*table, base.files, [](const SongDifference&) {});
  }
  Report(state, summary, before);
}
BENCHMARK(BM_VerifyTags10k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
