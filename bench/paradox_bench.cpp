// A Paradox song table at the size of a large station. Targets: 100,000 rows open and list all
// songs in under 1 s; a locate by path costs the same at 10,000 and at 100,000 rows; an ESR
// import of 10,000 songs (half new, half rewriting rows) into the 100,000-row table finishes in
// under 2 s with its all-or-nothing commit. `kvx base song` (one song by its path) on 100,000
// rows, run as a user runs it, against the same on the SQLite engine: its time and peak memory.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/convert_song_base.h"
#include "base/demo_base.h"
#include "base/song_base.h"
#include "base/song_table.h"
#include "bench_folder.h"
#include "common/cp1251.h"
#include "fileops/file_ops.h"
#include "formats/esr_file.h"
#include "import/esr_import.h"
#include "run/quiet_front_end.h"

namespace {

namespace fs = std::filesystem;
using namespace kvx;

using kvx::bench::BenchFolder;
constexpr const char* kFolderPrefix = "kvx-paradox-bench-";

BenchFolder& Folder() {
  static BenchFolder folder{kFolderPrefix};
  return folder;
}

// A SQLite base of `rows` demo songs, made once per size.
const fs::path& SqliteBase(int rows) {
  static std::map<int, fs::path> bases;
  auto it = bases.find(rows);
  if (it != bases.end()) return it->second;
  const fs::path sqlite = Folder().path() / ("sqlite" + std::to_string(rows));
  MakeDemoBase(sqlite, rows, 1, false);
  return bases[rows] = sqlite;
}

// The same songs in a Paradox base.
const fs::path& ParadoxBase(int rows) {
  static std::map<int, fs::path> bases;
  auto it = bases.find(rows);
  if (it != bases.end()) return it->second;
  const fs::path& sqlite = SqliteBase(rows);
  BenchFolder& folder = Folder();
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

// The real time and peak memory of one `kvx base song` run; 0 when it failed.
struct KvxRun {
  double seconds = 0;
  double peakMb = 0;
};

// Through GNU time: a child spawned from this large process would inherit its peak as its own.
KvxRun RunBaseSong(const fs::path& base, const std::string& path) {
  const fs::path peakFile = Folder().path() / "peak.txt";
  std::vector<std::string> args{"/usr/bin/time", "-f",   "%M",   "-o",          peakFile.string(),
                                KVX_BINARY,      "base", "song", base.string(), path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  KvxRun run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::ifstream peak(peakFile);
      double kb = 0;
      if (peak >> kb) run.peakMb = kb / 1024;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// One song of 100,000 by the kvx command on each engine, alternating; the medians.
void BM_KvxBaseSongOnEachEngine(benchmark::State& state) {
  constexpr int kRows = 100000, kRounds = 7;
  const fs::path& paradox = ParadoxBase(kRows);
  const fs::path& sqlite = SqliteBase(kRows);
  std::string path;
  {
    auto t = OpenSongTable(SongTablePathOf(paradox.string()));
    path = Cp1251ToUtf8(AllPaths(*t).at(kRows / 2));
  }
  std::map<std::string, std::vector<KvxRun>> runs;
  std::map<std::string, double> seconds;
  for (auto _ : state)
    for (int round = 0; round < kRounds; ++round)
      for (const auto& [engine, base] :
           {std::pair{"paradox", paradox}, std::pair{"sqlite", sqlite}})
        runs[engine].push_back(RunBaseSong(base, path));
  for (auto& [engine, list] : runs) {
    std::sort(list.begin(), list.end(),
              [](const KvxRun& a, const KvxRun& b) { return a.seconds < b.seconds; });
    if (list.front().seconds == 0) state.SkipWithError("kvx base song failed");
    const KvxRun& median = list[list.size() / 2];
    state.counters[engine + "_ms"] = median.seconds * 1000;
    state.counters[engine + "_peak_mb"] = median.peakMb;
    seconds[engine] = median.seconds;
  }
  if (seconds["sqlite"] > 0)
    state.counters["paradox/sqlite"] = seconds["paradox"] / seconds["sqlite"];
}
BENCHMARK(BM_KvxBaseSongOnEachEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
