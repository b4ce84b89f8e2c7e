// The export of a demo base (ESR file, both tags) beside `cp` of the same files, in the same run,
// with the ratio of each pair printed; the goal is at most 1.5.
//   Flat:  3000 songs, flat copy; songs sharing a file name are copied once, so cp gets fewer
//          files than the export handles songs.
//   Tree:  the same 3000 songs copied in their folders (every song a copy) beside cp --parents.
//   Large: a flat copy of a few hundred songs whose files are padded to 1-4 MB, as real MP3s are.
//   In place: 2000 songs tagged in their own files (no copy, no ESR file, both tag options) beside
//          TagLib writing the same frames into the same files; each pass starts from the untagged
//          files with nothing of the set-up left to flush. The export's time includes reading
//          each song's row; TagLib gets the texts ready-made.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/demo_base.h"
#include "base/fill_data_file.h"
#include "base/song_base.h"
#include "common/song_path.h"
#include "export/export_run.h"
#include "export/export_selection.h"
#include "run/quiet_front_end.h"
#include "taglib_song.h"

namespace {

namespace fs = std::filesystem;
using namespace kvx;

constexpr int kSongs = 3000;
constexpr int kLargeSongs = 200;
constexpr int kInPlaceSongs = 2000;

// Appends pseudo-random bytes to `file` until it holds `size` bytes: a real disk block each, not
// a sparse hole that would copy for free.
void PadTo(const fs::path& file, std::uintmax_t size, std::uint64_t& seed) {
  const std::uintmax_t have = fs::file_size(file);
  if (have >= size) return;
  std::vector<std::uint64_t> block(1 << 16);
  std::ofstream out(file, std::ios::binary | std::ios::app);
  for (std::uintmax_t left = size - have; left > 0;) {
    for (auto& word : block) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      word = seed;
    }
    const std::uintmax_t n = std::min<std::uintmax_t>(left, block.size() * sizeof block[0]);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// A demo base made once for the whole run, and the files an export in `mode` copies, each as
// cp gets it: a full path for a flat copy, a path below the music folder for a tree copy.
struct BenchBase {
  fs::path root, base, music, dest, fileList;
  CopyMode mode;
  std::size_t copies = 0;

  BenchBase(const char* name, int songs, CopyMode copyMode, bool large) : mode(copyMode) {
    root = fs::temp_directory_path() /
           ("kvx-export-bench-" + std::string(name) + "-" + std::to_string(::getpid()));
    base = root / "base";
    music = base / "Music";
    dest = root / "dest";
    MakeDemoBase(base, songs, 2024);
    ExportList list = List();
    PathResolver resolver;
    std::set<std::string> names;
    std::uint64_t seed = 88172645463325252ull;
    std::ofstream out(root / "files", std::ios::binary);
    for (const TSongItem& item : list.items()) {
      const std::string path = item.Path.str();
      // The flat export copies the first song of each file name; cp gets exactly those files.
      if (mode == CopyMode::Flat && !names.insert(path.substr(path.rfind('\\') + 1)).second)
        continue;
      const fs::path file = *resolver.Join(music, path);
      if (large) PadTo(file, (1u << 20) + seed % (3u << 20), seed);
      out << (mode == CopyMode::Flat ? file : file.lexically_relative(music)).string() << '\0';
      ++copies;
    }
    fileList = root / "files";
  }
  ~BenchBase() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  ExportList List() const {
    ExportList list;
    auto table = OpenSongTable(SongTablePathOf(base.string()));
    AddRootToList(*table, RootField::Category, nullptr, list);
    return list;
  }

  void FreshDest() const {
    fs::remove_all(dest);
    fs::create_directory(dest);
  }

  // The music folder as it was made, kept to start each pass from.
  void KeepPristine() const { fs::copy(music, root / "pristine", fs::copy_options::recursive); }
  void Restore() const {
    fs::remove_all(music);
    fs::copy(root / "pristine", music, fs::copy_options::recursive);
    ::sync();
  }

  std::string CpCommand() const {
    if (mode == CopyMode::Flat)
      return "xargs -0 -a '" + fileList.string() + "' cp -t '" + dest.string() + "'";
    return "cd '" + music.string() + "' && xargs -0 -a '" + fileList.string() +
           "' cp --parents -t '" + dest.string() + "'";
  }
};

const BenchBase& FlatBase() {
  static BenchBase base("flat", kSongs, CopyMode::Flat, false);
  return base;
}
const BenchBase& TreeBase() {
  static BenchBase base("tree", kSongs, CopyMode::Tree, false);
  return base;
}
const BenchBase& LargeBase() {
  static BenchBase base("large", kLargeSongs, CopyMode::Flat, true);
  return base;
}
const BenchBase& InPlaceBase() {
  static BenchBase base("inplace", kInPlaceSongs, CopyMode::None, false);
  static const bool kept = (base.KeepPristine(), true);
  (void)kept;
  return base;
}

// CPU seconds (user and system) spent so far by this process or by its finished children.
double CpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void RunExportBench(benchmark::State& state, const BenchBase& b) {
  ExportOptions options;
  options.copyMode = b.mode;
  options.dest = b.dest;
  options.createEsr = true;
  options.tagComment = true;
  options.tagMix = true;
  SongBasePlaces places{b.music, SongTablePathOf(b.base.string()), {}};
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.FreshDest();
    ExportList list = b.List();
    const double before = CpuSeconds(RUSAGE_SELF);
    state.ResumeTiming();
    QuietFrontEnd ui(b.dest / "out.ESR", true);
    ExportSummary s = RunExport(options, places, list, ui);
    state.PauseTiming();
    cpu += CpuSeconds(RUSAGE_SELF) - before;
    state.ResumeTiming();
    if (static_cast<std::size_t>(s.tagged) != b.copies)
      state.SkipWithError("not every copy tagged");
  }
  state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
  state.counters["copies"] = static_cast<double>(b.copies);
}

void BM_ExportInPlaceBothTags(benchmark::State& state) {
  const BenchBase& b = InPlaceBase();
  ExportOptions options;
  options.copyMode = CopyMode::None;
  options.dest = b.dest;
  options.createEsr = false;
  options.tagComment = true;
  options.tagMix = true;
  SongBasePlaces places{b.music, SongTablePathOf(b.base.string()), {}};
  for (auto _ : state) {
    state.PauseTiming();
    b.Restore();
    ExportList list = b.List();
    state.ResumeTiming();
    QuietFrontEnd ui(b.dest / "out.ESR", true);
    ExportSummary s = RunExport(options, places, list, ui);
    if (static_cast<std::size_t>(s.tagged) != b.copies)
      state.SkipWithError("not every song tagged");
  }
  state.counters["songs"] = static_cast<double>(b.copies);
}

void BM_TagLibInPlaceSameTags(benchmark::State& state) {
  const BenchBase& b = InPlaceBase();
  std::vector<std::pair<fs::path, bench::TagLibSong>> songs;
  {
    auto table = OpenSongTable(SongTablePathOf(b.base.string()));
    PathResolver resolver;
    const ExportList list = b.List();
    for (const TSongItem& item : list.items()) {
      TSongData song;
      if (!table->Locate(item.Path.view())) continue;
      FillDataFile(*table, song);
      songs.emplace_back(*resolver.Join(b.music, item.Path.view()), bench::TagLibSongOf(song));
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    b.Restore();
    state.ResumeTiming();
    for (const auto& [file, song] : songs)
      if (!bench::TagLibWrite(file, song)) state.SkipWithError("TagLib could not write");
  }
  state.counters["songs"] = static_cast<double>(songs.size());
}

void RunCpBench(benchmark::State& state, const BenchBase& b) {
  const std::string command = b.CpCommand();
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.FreshDest();
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    state.PauseTiming();
    cpu += CpuSeconds(RUSAGE_CHILDREN) - before;
    state.ResumeTiming();
  }
  state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
  state.counters["copies"] = static_cast<double>(b.copies);
}

void BM_ExportFlatEsrBothTags(benchmark::State& state) { RunExportBench(state, FlatBase()); }
void BM_CpSameFiles(benchmark::State& state) { RunCpBench(state, FlatBase()); }
void BM_ExportTreeEsrBothTags(benchmark::State& state) { RunExportBench(state, TreeBase()); }
void BM_CpParentsSameFiles(benchmark::State& state) { RunCpBench(state, TreeBase()); }
void BM_ExportLargeFlatEsrBothTags(benchmark::State& state) { RunExportBench(state, LargeBase()); }
void BM_CpLargeSameFiles(benchmark::State& state) { RunCpBench(state, LargeBase()); }

BENCHMARK(BM_ExportFlatEsrBothTags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportTreeEsrBothTags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpParentsSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportLargeFlatEsrBothTags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpLargeSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportInPlaceBothTags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TagLibInPlaceSameTags)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the real and CPU time of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With --benchmark_repetitions the median of the repetitions stands for the benchmark.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred) continue;
      times[run.run_name.function_name] = run.GetAdjustedRealTime();
      auto cpu = run.counters.find("cpu_ms");
      if (cpu != run.counters.end()) cpuTimes[run.run_name.function_name] = cpu->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times, cpuTimes;
};

void PrintRatio(const char* pair, const char* exportName, const char* cpName, const char* what,
                const std::map<std::string, double>& times) {
  auto exportTime = times.find(exportName);
  auto cpTime = times.find(cpName);
  if (exportTime != times.end() && cpTime != times.end() && cpTime->second > 0)
    std::cout << pair << " export / cp, " << what << ": " << exportTime->second / cpTime->second
              << " (goal: at most 1.5)\n";
}

void PrintRatios(const char* what, const std::map<std::string, double>& times) {
  PrintRatio("flat", "BM_ExportFlatEsrBothTags", "BM_CpSameFiles", what, times);
  PrintRatio("tree", "BM_ExportTreeEsrBothTags", "BM_CpParentsSameFiles", what, times);
  PrintRatio("large", "BM_ExportLargeFlatEsrBothTags", "BM_CpLargeSameFiles", what, times);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios("real time", reporter.times);
  PrintRatios("CPU time", reporter.cpuTimes);
  auto exportTime = reporter.times.find("BM_ExportInPlaceBothTags");
  auto tagLibTime = reporter.times.find("BM_TagLibInPlaceSameTags");
  if (exportTime != reporter.times.end() && tagLibTime != reporter.times.end())
    std::cout << "in place export / TagLib, real time: " << exportTime->second / tagLibTime->second
              << "\n";
  benchmark::Shutdown();
  return 0;
}
