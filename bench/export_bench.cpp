// The export of a few thousand songs of a demo base (flat copy, ESR file, both tags) beside
// `cp` of the same files, in the same run. Prints the ratio of the two; the goal is at most 1.5.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/demo_base.h"
#include "base/song_base.h"
#include "common/song_path.h"
#include "export/export_run.h"
#include "export/export_selection.h"

namespace {

namespace fs = std::filesystem;
using namespace kvx;

constexpr int kSongs = 3000;

// A demo base made once for the whole run, and the files a flat export copies.
struct BenchBase {
  fs::path root, base, dest, fileList;
  std::size_t copies = 0;

  BenchBase() {
    root = fs::temp_directory_path() / ("kvx-export-bench-" + std::to_string(::getpid()));
    base = root / "base";
    dest = root / "dest";
    MakeDemoBase(base, kSongs, 2024);
    // The flat export copies the first song of each file name; cp gets exactly those files.
    ExportList list = List();
    PathResolver resolver;
    std::set<std::string> names;
    std::ofstream out(root / "files", std::ios::binary);
    for (const TSongItem& item : list.items()) {
      const std::string path = item.Path.str();
      if (!names.insert(path.substr(path.rfind('\\') + 1)).second) continue;
      out << resolver.Join(base / "Music", path)->string() << '\0';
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
};

// CPU seconds (user and system) spent so far by this process or by its finished children.
double CpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

BenchBase& Base() {
  static BenchBase base;
  return base;
}

class QuietFrontEnd : public RunFrontEnd {
 public:
  explicit QuietFrontEnd(fs::path esr) : esr_(std::move(esr)) {}
  std::optional<fs::path> AskEsrFileName(const fs::path&) override { return esr_; }
  bool AskOkCancel(const std::string&) override { return true; }
  void ShowError(const std::string&) override {}
  void ShowInfo(const std::string&) override {}
  void ProgressStart(int) override {}
  void ProgressSet(int) override {}
  void ProgressEnd() override {}
  void RefreshList() override {}

 private:
  fs::path esr_;
};

void BM_ExportFlatEsrBothTags(benchmark::State& state) {
  const BenchBase& b = Base();
  ExportOptions options;
  options.copyMode = CopyMode::Flat;
  options.dest = b.dest;
  options.createEsr = true;
  options.tagComment = true;
  options.tagMix = true;
  ExportPlaces places{b.base / "Music", SongTablePathOf(b.base.string()), {}};
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.FreshDest();
    ExportList list = b.List();
    const double before = CpuSeconds(RUSAGE_SELF);
    state.ResumeTiming();
    TSongData song;
    QuietFrontEnd ui(b.dest / "out.ESR");
    ExportSummary s = RunExport(options, places, list, song, ui);
    state.PauseTiming();
    cpu += CpuSeconds(RUSAGE_SELF) - before;
    state.ResumeTiming();
    if (static_cast<std::size_t>(s.tagged) != b.copies)
      state.SkipWithError("not every copy tagged");
  }
  state.counters["cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
  state.counters["songs"] = kSongs;
  state.counters["copies"] = static_cast<double>(b.copies);
}

void BM_CpSameFiles(benchmark::State& state) {
  const BenchBase& b = Base();
  const std::string command =
      "xargs -0 -a '" + b.fileList.string() + "' cp -t '" + b.dest.string() + "'";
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

BENCHMARK(BM_ExportFlatEsrBothTags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the real and CPU time of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      times[run.run_name.function_name] = run.GetAdjustedRealTime();
      auto cpu = run.counters.find("cpu_ms");
      if (cpu != run.counters.end()) cpuTimes[run.run_name.function_name] = cpu->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times, cpuTimes;
};

void PrintRatio(const char* what, const std::map<std::string, double>& times) {
  auto exportTime = times.find("BM_ExportFlatEsrBothTags");
  auto cpTime = times.find("BM_CpSameFiles");
  if (exportTime != times.end() && cpTime != times.end() && cpTime->second > 0)
    std::cout << "export / cp, " << what << ": " << exportTime->second / cpTime->second
              << " (goal: at most 1.5)\n";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatio("real time", reporter.times);
  PrintRatio("CPU time", reporter.cpuTimes);
  benchmark::Shutdown();
  return 0;
}
