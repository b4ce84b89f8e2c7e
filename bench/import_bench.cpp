// The two import runs at scale. An ESR import of 10,000 songs without files (half of them new,
// half rewriting rows that exist) into tables of 10,000 and 100,000 songs: the time per song must
// not grow with the table. An MP3 import of a few thousand tagged files copied into an empty
// base. An ESR import with copy of 1 MB files against `cp -r` + `sync` of the same files, and the
// file print the journal makes of every file brought, in both its kinds.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/silent_mp3.h"
#include "base/song_base.h"
#include "base/song_table.h"
#include "base/store_song.h"
#include "bench_folder.h"
#include "formats/esr_file.h"
#include "import/esr_import.h"
#include "import/mp3_import.h"
#include "journal/file_print.h"
#include "run/quiet_front_end.h"
#include "run/run_front_end.h"
#include "tags/song_tags.h"

namespace {

namespace fs = std::filesystem;
using namespace kvx;

constexpr int kEsrSongs = 10000;

using kvx::bench::BenchFolder;
constexpr const char* kFolderPrefix = "kvx-import-bench-";

TSongData BenchSong(int n) {
  TSongData s;
  std::string id = std::to_string(n);
  s.Path = "\\ARTIST" + std::to_string(n % 500) + "\\SONG" + id + ".MP3";
  s.Title = "Song " + id;
  s.Artist = "Artist " + std::to_string(n % 500);
  s.Category = n % 2 ? "Rock" : "Pop";
  s.Style = "Style";
  s.DayPart = "*";
  s.Time = 180 + n % 120;
  s.Intro = 10;
  s.FadeOutLen = 3;
  s.StartVol = 100;
  s.EndVol = 100;
  return s;
}

// A base whose table holds songs 0 .. rows-1, made once per size and copied for each run.
const fs::path& PristineBase(int rows) {
  static BenchFolder folder{kFolderPrefix};
  static std::map<int, fs::path> bases;
  auto it = bases.find(rows);
  if (it != bases.end()) return it->second;
  fs::path dir = folder.path() / ("base" + std::to_string(rows));
  CreateSongBase(dir);
  {
    auto table = OpenSongTable(SongTablePathOf(dir.string()));
    StoreTransaction transaction(*table);
    for (int n = 0; n < rows; ++n) {
      TSongData song = BenchSong(n);
      StoreSong(*table, song, kvx::ReplacePolicy::KeepFileAndRow);
    }
    transaction.Commit();
  }
  return bases[rows] = dir;
}

// 10,000 songs, form -1: the upper half of them rewrite rows of a table of `rows` songs.
fs::path EsrOfTenThousand(const fs::path& dir, int rows) {
  fs::path file = dir / "songs.esr";
  EsrWriter writer(file);
  for (int i = 0; i < kEsrSongs; ++i) {
    TSongData song = BenchSong(i < kEsrSongs / 2 ? rows - 1 - i : rows + i);
    writer.OutIniData(i + 1, song);
  }
  writer.Close(-1, kEsrSongs);
  return file;
}

void BM_EsrImportIntoTable(benchmark::State& state) {
  int rows = static_cast<int>(state.range(0));
  const fs::path& pristine = PristineBase(rows);
  BenchFolder work{kFolderPrefix};
  EsrOfTenThousand(work.path(), rows);
  SongBasePlaces base{work.path() / "base" / "Music", work.path() / "base" / "BaseSong.db", {}};
  QuietFrontEnd front(std::nullopt, true);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(work.path() / "base");
    fs::copy(pristine, work.path() / "base", fs::copy_options::recursive);
    base.songTablePath = SongTablePathOf((work.path() / "base").string());
    state.ResumeTiming();
    ImportReport report = ImportFromEsr(base, work.path(), "songs.esr",
                                        {false, ReplacePolicy::KeepFileRewriteRow}, front);
    if (report.imported != kEsrSongs) state.SkipWithError("not every song was imported");
  }
  state.counters["songs/s"] = benchmark::Counter(static_cast<double>(kEsrSongs),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EsrImportIntoTable)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_Mp3ImportOfTaggedFiles(benchmark::State& state) {
  int files = static_cast<int>(state.range(0));
  BenchFolder work{kFolderPrefix};
  fs::path in = work.path() / "in";
  fs::create_directories(in);
  std::vector<fs::path> names;
  TagOptions options;
  options.TMix = true;
  for (int n = 0; n < files; ++n) {
    fs::path file = in / ("song" + std::to_string(n) + ".mp3");
    std::string bytes = MakeSilentMp3(static_cast<std::uint32_t>(n));
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    UpdateTAGFile(file, BenchSong(n), options, RealFileOps());
    names.push_back(file.filename());
  }
  QuietFrontEnd front(std::nullopt, true);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(work.path() / "base");
    CreateSongBase(work.path() / "base");
    SongBasePlaces base{
        work.path() / "base" / "Music", SongTablePathOf((work.path() / "base").string()), {}};
    state.ResumeTiming();
    ImportReport report =
        ImportFromMp3(base, in, names, {false, ReplacePolicy::KeepFileAndRow}, front);
    if (report.imported != files) state.SkipWithError("not every file was imported");
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Mp3ImportOfTaggedFiles)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// `files` songs of 1 MB each in 50 folders of the import folder, and their ESR file.
void MakeImportFolder(const fs::path& in, int files) {
  std::string bytes(1 << 20, '\0');
  std::vector<std::pair<int, TSongData>> songs;
  EsrWriter writer(in / "songs.esr");
  for (int n = 0; n < files; ++n) {
    TSongData song = BenchSong(n);
    song.Path = "\\F" + std::to_string(n % 50) + "\\S" + std::to_string(n) + ".MP3";
    const fs::path file = in / ("F" + std::to_string(n % 50)) / ("S" + std::to_string(n) + ".MP3");
    fs::create_directories(file.parent_path());
    for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(n + i);
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    writer.OutIniData(n + 1, song);
  }
  writer.Close(1, files);
}

// The real time of `step`; its CPU time in this process goes to `cpu`.
double Seconds(const std::function<void()>& step, double* cpu = nullptr) {
  const std::clock_t cpuStart = std::clock();
  const auto start = std::chrono::steady_clock::now();
  step();
  const auto end = std::chrono::steady_clock::now();
  if (cpu) *cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  return std::chrono::duration<double>(end - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The import and its peer alternate round by round, each starting with nothing left to flush,
// so that both meet the same disk; the medians, their spreads and the ratio are the counters.
void BM_EsrImportWithCopyAgainstCpAndSync(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  constexpr int kRounds = 5;
  BenchFolder work{kFolderPrefix};
  const fs::path in = work.path() / "in";
  MakeImportFolder(in, files);
  const std::string cp = "cp -r '" + in.string() + "' '" + (work.path() / "cp").string() + "'";
  QuietFrontEnd front(std::nullopt, true);
  std::vector<double> runTimes, runCpu, peerTimes;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      fs::remove_all(work.path() / "base");
      fs::remove_all(work.path() / "cp");
      CreateSongBase(work.path() / "base");
      const SongBasePlaces base{
          work.path() / "base" / "Music", SongTablePathOf((work.path() / "base").string()), {}};
      ::sync();
      double cpu = 0;
      runTimes.push_back(Seconds(
          [&] {
            ImportReport report =
                ImportFromEsr(base, in, "songs.esr", {false, ReplacePolicy::KeepFileAndRow}, front);
            if (report.imported != files) state.SkipWithError("not every song was imported");
          },
          &cpu));
      runCpu.push_back(cpu);
      ::sync();
      peerTimes.push_back(Seconds([&] {
        if (std::system(cp.c_str()) != 0) state.SkipWithError("cp failed");
        ::sync();
      }));
    }
  }
  const auto spread = [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
  };
  state.counters["import_s"] = Median(runTimes);
  state.counters["import_spread_s"] = spread(runTimes);
  state.counters["import_cpu_s"] = Median(runCpu);
  state.counters["cp_sync_s"] = Median(peerTimes);
  state.counters["cp_sync_spread_s"] = spread(peerTimes);
  state.counters["import/cp+sync"] = Median(runTimes) / Median(peerTimes);
}
BENCHMARK(BM_EsrImportWithCopyAgainstCpAndSync)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The print of one 1 MB file in the page cache: 0 the FNV-1a kind, 1 the XXH3 one.
void BM_FilePrint(benchmark::State& state) {
  const PrintKind kind = state.range(0) ? PrintKind::Xxh3 : PrintKind::Fnv;
  BenchFolder work{kFolderPrefix};
  const fs::path file = work.path() / "song.mp3";
  std::ofstream(file, std::ios::binary) << std::string(1 << 20, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(PrintOf(file, kind));
  state.counters["prints/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FilePrint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
