// The two import runs at scale. An ESR import of 10,000 songs without files (half of them new,
// half rewriting rows that exist) into tables of 10,000 and 100,000 songs: the time per song must
// not grow with the table. An MP3 import of a few thousand tagged files copied into an empty
// base.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "base/silent_mp3.h"
#include "base/song_base.h"
#include "base/song_table.h"
#include "base/store_song.h"
#include "bench_folder.h"
#include "formats/esr_file.h"
#include "import/esr_import.h"
#include "import/mp3_import.h"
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

}  // namespace

BENCHMARK_MAIN();
