// Listing the runs of a base whose journal holds a million songs, and a dry undo of it: time, and
// the peak memory the reading adds. A journal is read a line at a time, so listing must add no
// more than a few MB whatever the journal's length (50 MB for the whole program at most), and an
// undo only a few bytes per song and file it changed.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/song_base.h"
#include "bench_folder.h"
#include "journal/run_journal.h"
#include "journal/run_list.h"
#include "process_memory.h"
#include "run/undo_run.h"

namespace {

namespace fs = std::filesystem;
using namespace kvx;
using kvx::bench::PeakKb;
using kvx::bench::ResetPeak;
using kvx::bench::ResidentKb;

constexpr int kSongs = 1000000;

// A base with the journal of an import of a million songs, written as an import writes it: a
// file brought in, its row added and the row as stored, per song. A killed run has no end line.
struct MillionSongRun {
  explicit MillionSongRun(bool ended) : folder("kvx-runs-") {
    CreateSongBase(folder.path());
    RunJournal journal(folder.path(), folder.path() / kMusicFolderName, "import-esr",
                       {{"source", {{"folders", {"/media/usb"}}}}}, RealFileOps());
    id = journal.id();
    for (int n = 0; n < kSongs; ++n) {
      const std::string number = std::to_string(n);
      const std::string file = "ROCK/" + std::to_string(n / 1000) + "/SONG " + number + ".MP3";
      const std::string song = "\\ROCK\\" + std::to_string(n / 1000) + "\\SONG " + number + ".MP3";
      journal.Write(BroughtEntry{false, "/media/usb/" + file, file, song,
                                 "4000000:0123456789abcdef:fedcba9876543210"});
      journal.Write(RowAddEntry{song});
      journal.Write(RowStoredEntry{song, "0123456789abcdef"});
    }
    if (ended) journal.End({{"imported", kSongs}});
  }
  bench::BenchFolder folder;
  std::string id;
};

void ListRunsOf(benchmark::State& state, const MillionSongRun& run) {
  const long before = ResidentKb();
  ResetPeak();
  std::uint64_t songs = 0;
  for (auto _ : state) songs = ListRuns(run.folder.path()).at(0).songs;
  state.counters["songs"] = static_cast<double>(songs);
  state.counters["addedPeakKB"] = static_cast<double>(PeakKb() - before);
}

void BM_ListRunsOfAFinishedMillionSongRun(benchmark::State& state) {
  static MillionSongRun run(true);
  ListRunsOf(state, run);
}
BENCHMARK(BM_ListRunsOfAFinishedMillionSongRun)->Unit(benchmark::kMillisecond);

// No end line to say how many songs: the lines are counted.
void BM_ListRunsOfAKilledMillionSongRun(benchmark::State& state) {
  static MillionSongRun run(false);
  ListRunsOf(state, run);
}
BENCHMARK(BM_ListRunsOfAKilledMillionSongRun)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every row and file is looked at, none is there any more: the reading and checking alone.
void BM_DryUndoOfAMillionSongRun(benchmark::State& state) {
  static MillionSongRun run(true);
  const long before = ResidentKb();
  ResetPeak();
  std::uint64_t steps = 0;
  UndoOptions options;
  options.dryRun = true;
  options.onStep = [&](const UndoStep&) { ++steps; };
  for (auto _ : state) UndoRun(run.folder.path(), run.id, options);
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["addedPeakKB"] = static_cast<double>(PeakKb() - before);
}
BENCHMARK(BM_DryUndoOfAMillionSongRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
