// A Paradox song table at the size of a large station. Targets: 100,000 rows open and list all
// songs in under 1 s; a locate by path costs the same at 10,000 and at 100,000 rows; an ESR
// import of 10,000 songs (half new, half rewriting rows) into the 100,000-row table finishes in
// under 2 s with its all-or-nothing commit.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/convert_song_base.h"
#include "base/demo_base.h"
#include "base/song_base.h"
#include "base/song_table.h"
#include "bench_folder.h"
#include "fileops/file_ops.h"
#include "formats/esr_file.h"
#include "import/esr_import.h"
#include "run/quiet_front_end.h"

namespace {

namespace fs = std::filesystem;
using namespace kvx;

using kvx::bench::BenchFolder;
constexpr const char* kFolderPrefix = "kvx-paradox-bench-";

// A Paradox base of `rows` demo songs, made once per size.
const fs::path& ParadoxBase(int rows) {
  static BenchFolder folder{kFolderPrefix};
  static std::map<int, fs::path> bases;
  auto it = bases.find(rows);
  if (it != bases.end()) return it->second;
  const fs::path sqlite = folder.path() / ("sqlite" + std::to_string(rows));
  MakeDemoBase(sqlite, rows, 1, false);
  const fs::path paradox = folder.path() / ("paradox" + std::to_string(rows));
  ConvertSongBase(sqlite, paradox, TableFormat::Paradox);
  return bases[rows] = paradox;
}

std::vector<std::string> AllPaths(SongTable& table) {
  std::vector<std::string> paths;
  table.SelectSongs(RootField::Category, nullptr,
                    [&](const SongListRow& r) { paths.emplace_back(r.Path); });
  return paths;
}

void BM_ParadoxOpenAndListAll(benchmark::State& state) {
  const fs::path table = SongTablePathOf(ParadoxBase(100000).string());
  std::size_t rows = 0;
  for (auto _ : state) {
    auto t = OpenSongTable(table);
    rows = 0;
    t->SelectSongs(RootField::Category, nullptr, [&](const SongListRow&) { ++rows; });
  }
  state.SetLabel(std::to_string(rows) + " songs");
}
BENCHMARK(BM_ParadoxOpenAndListAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ParadoxLocate(benchmark::State& state) {
  auto t = OpenSongTable(SongTablePathOf(ParadoxBase(static_cast<int>(state.range(0))).string()));
  const auto all = AllPaths(*t);
  std::mt19937 engine(42);
  std::vector<std::string> sample;
  for (int i = 0; i < 10000; ++i) sample.push_back(all[engine() % all.size()]);
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    found += t->Locate(sample[i++ % sample.size()]);
  }
  if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a path was lost");
}
BENCHMARK(BM_ParadoxLocate)->Arg(10000)->Arg(100000)->Unit(benchmark::kNanosecond);

TSongData BenchSong(const std::string& path, int n) {
  TSongData s;
  s.Path = path;
  s.Title = "Song " + std::to_string(n);
  s.Artist = "Artist " + std::to_string(n % 500);
  s.Category = n % 2 ? "Rock" : "Pop";
  s.Time = 180 + n % 120;
  s.Intro = 10;
  s.StartVol = 100;
  return s;
}

void BM_ParadoxEsrImport(benchmark::State& state) {
  const fs::path& pristine = ParadoxBase(100000);
  BenchFolder work{kFolderPrefix};
  {
    auto t = OpenSongTable(SongTablePathOf(pristine.string()));
    const auto all = AllPaths(*t);
    EsrWriter writer(work.path() / "songs.esr");
    for (int i = 0; i < 10000; ++i) {
      const std::string path = i < 5000 ? all[static_cast<std::size_t>(i) * 7]
                                        : "\\NEW\\SONG" + std::to_string(i) + ".MP3";
      writer.OutIniData(i + 1, BenchSong(path, i));
    }
    writer.Close(-1, 10000);
  }
  const fs::path baseDir = work.path() / "base";
  SongBasePlaces base{baseDir / "Music", SongTablePathOf(baseDir.string()), {}};
  QuietFrontEnd front(std::nullopt, true);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(baseDir);
    fs::copy(pristine, baseDir, fs::copy_options::recursive);
    // A station's table rests on the disk; the copy's pages must not be left to the import's flush.
    RealFileOps().Flush(base.songTablePath);
    state.ResumeTiming();
    ImportReport report = ImportFromEsr(base, work.path(), "songs.esr",
                                        {false, ReplacePolicy::KeepFileRewriteRow}, front);
    if (report.imported != 10000) state.SkipWithError("not every song was imported");
  }
}
BENCHMARK(BM_ParadoxEsrImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
