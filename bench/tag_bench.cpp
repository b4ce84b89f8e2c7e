// Reading and rewriting the tags of a few thousand MP3 files, side by side in one run with TagLib
// doing the same work and with `cp` of the same files:
//   read:  files of about 52 KB tagged by other tools (a cover picture, padding): kvx and TagLib.
//   small: files of the demo base's size (832 bytes, no tag): the batch rewrite (one flush per
//          batch), the rewrite flushing each file as it was done before, and TagLib rewriting
//          in place (which flushes nothing).
//   large: files of about 1 MB with a foreign tag: the batch rewrite, the per-file flushed
//          rewrite, `cp` of the same files, and `cp` followed by a flush of the file system.
// Every timed pass starts from the same files with nothing of the set-up left to flush, and each
// benchmark makes one untimed pass first: a first `cp` of the large set took 5 s and later ones
// 0.7 s, so a lone first pass measured this machine's state rather than the work.
//
// KVX_BENCH_FILES sets the number of files of each set (default 2000), KVX_BENCH_ITERATIONS the
// passes over the read and small sets (default 3), KVX_BENCH_LARGE_ITERATIONS over the large set
// (default 1).

#include <benchmark/benchmark.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/silent_mp3.h"
#include "bench_folder.h"
#include "common/cp1251.h"
#include "fileops/file_ops.h"
#include "taglib_song.h"
#include "tags/id3v2.h"
#include "tags/song_tags.h"
#include "tags/tag_rewrite_batch.h"

namespace {

namespace fs = std::filesystem;

int envInt(const char* name, int def) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : def;
}

std::string be32(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
}
std::string frame(std::string_view id, std::string_view data) {
  return std::string(id) + be32(static_cast<std::uint32_t>(data.size())) + std::string(2, '\0') +
         std::string(data);
}

// A version 3 tag as other tools leave it: texts, a cover picture, padding.
std::string foreignTag(int n) {
  std::string frames = frame("TIT2", std::string(1, '\0') + "Song number " + std::to_string(n)) +
                       frame("TPE1", std::string(1, '\0') + "Some Artist") +
                       frame("TALB", std::string(1, '\0') + "Some Album") +
                       frame("APIC", std::string("\0image/jpeg\0\x03\0", 14) +
                                         std::string(4000, static_cast<char>(n))) +
                       frame("TRCK", std::string(1, '\0') + "3/12");
  const std::uint32_t size = static_cast<std::uint32_t>(frames.size()) + 1024;
  std::string tag = "ID3\x03";
  tag += std::string(2, '\0');
  tag += {static_cast<char>((size >> 21) & 127), static_cast<char>((size >> 14) & 127),
          static_cast<char>((size >> 7) & 127), static_cast<char>(size & 127)};
  return tag + frames + std::string(1024, '\0');
}

void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One set of files in songs/, and the same files in pristine/ to start each pass from.
struct Corpus {
  kvx::bench::BenchFolder folder;
  std::vector<fs::path> files;
  std::uint64_t bytes = 0;
  bool keepsPristine;

  Corpus(const char* name, bool pristine, std::string (*bytesOf)(int))
      : folder(std::string("kvx_tag_bench_") + name + "_"), keepsPristine(pristine) {
    fs::create_directories(folder.path() / "songs");
    if (pristine) fs::create_directories(folder.path() / "pristine");
    const int count = envInt("KVX_BENCH_FILES", 2000);
    for (int i = 0; i < count; ++i) {
      const std::string name_ = "song" + std::to_string(i) + ".mp3";
      const std::string content = bytesOf(i);
      writeFile(folder.path() / "songs" / name_, content);
      if (pristine) writeFile(folder.path() / "pristine" / name_, content);
      bytes += content.size();
      files.push_back(folder.path() / "songs" / name_);
    }
  }

  // The files as they were made, and nothing waiting to be written to disk.
  void Restore() const {
    if (keepsPristine)
      for (const auto& file : files)
        fs::copy_file(folder.path() / "pristine" / file.filename(), file,
                      fs::copy_options::overwrite_existing);
    ::sync();
  }
  fs::path Copies() const { return folder.path() / "copies"; }
};

// Each set is made when a benchmark first needs it.
const Corpus& ReadSet() {
  static Corpus c("read", false, [](int i) {
    return foreignTag(i) + kvx::MakeSilentMp3(static_cast<std::uint32_t>(i), 500);
  });
  return c;
}
const Corpus& SmallSet() {
  static Corpus c("small", true,
                  [](int i) { return kvx::MakeSilentMp3(static_cast<std::uint32_t>(i)); });
  return c;
}
const Corpus& LargeSet() {
  static Corpus c("large", false, [](int i) {
    return foreignTag(i) + kvx::MakeSilentMp3(static_cast<std::uint32_t>(i), 10000);
  });
  return c;
}

void countFiles(benchmark::State& state, const Corpus& c) {
  state.counters["files/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * c.files.size()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}

// Runs `pass` once per iteration, each from the corpus as it was made.
template <typename Pass>
void timedPasses(benchmark::State& state, const Corpus& c, Pass pass) {
  c.Restore();
  if (!pass()) state.SkipWithError("a file was not rewritten");
  for (auto _ : state) {
    state.PauseTiming();
    c.Restore();
    state.ResumeTiming();
    if (!pass()) state.SkipWithError("a file was not rewritten");
  }
  countFiles(state, c);
}

kvx::TSongData benchSong() {
  kvx::TSongData s;
  s.Path = "\\ROCK\\SONG.MP3";
  s.Title = kvx::Utf8ToCp1251("Песня");
  s.Artist = "Artist";
  s.Style = "Rock";
  s.Category = "Pop";
  s.Time = 215.3;
  s.Intro = 12.5;
  s.StartVol = 80;
  s.EndVol = 100;
  return s;
}
constexpr kvx::TagOptions kBoth{true, true};

bool rewriteBatch(const Corpus& c) {
  const kvx::TSongData song = benchSong();
  bool all = true;
  kvx::TagRewriteBatch batch;
  for (const auto& file : c.files)
    batch.Add(file, kvx::SongTagPlanner(song, kBoth), [&all](kvx::TagRewriteBatch::Result r) {
      all = all && r == kvx::TagRewriteBatch::Result::Rewritten;
    });
  batch.Commit();
  return all;
}

// The rewrite as it was before batches: each file's buffer flushed before its rename.
bool rewritePerFile(const Corpus& c) {
  const kvx::TSongData song = benchSong();
  kvx::FileOps& ops = kvx::RealFileOps();
  for (const auto& file : c.files) {
    auto plan = kvx::PlanTagUpdate(file, song, kBoth);
    const fs::path buffer = kvx::BufferNameOf(file);
    if (!plan || !ops.MakeWritable(file) ||
        !ops.WriteSpliced(buffer, plan->bytes, file, plan->replaces) || !ops.Rename(buffer, file))
      return false;
  }
  return true;
}

bool rewriteTagLib(const Corpus& c) {
  const kvx::bench::TagLibSong song = kvx::bench::TagLibSongOf(benchSong());
  for (const auto& file : c.files)
    if (!kvx::bench::TagLibWrite(file, song)) return false;
  return true;
}

bool cp(const Corpus& c, bool flush) {
  std::string command =
      "cp -f '" + (c.folder.path() / "songs").string() + "'/*.mp3 '" + c.Copies().string() + "'/";
  if (flush) command += " && sync -f '" + c.Copies().string() + "'";
  return std::system(command.c_str()) == 0;
}

void BM_ReadKvx(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& file : ReadSet().files) {
      kvx::TID3v2 tag;
      tag.Load(file);
      benchmark::DoNotOptimize(tag.Title().size() + tag.Artist().size() + tag.Track());
    }
  }
  countFiles(state, ReadSet());
}

void BM_ReadTagLib(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& file : ReadSet().files) {
      TagLib::MPEG::File f(file.c_str(), false);
      auto* tag = f.ID3v2Tag();
      benchmark::DoNotOptimize(tag ? tag->title().size() + tag->artist().size() + tag->track() : 0);
    }
  }
  countFiles(state, ReadSet());
}

void BM_SmallBatch(benchmark::State& state) {
  timedPasses(state, SmallSet(), [] { return rewriteBatch(SmallSet()); });
}
void BM_SmallPerFile(benchmark::State& state) {
  timedPasses(state, SmallSet(), [] { return rewritePerFile(SmallSet()); });
}
void BM_SmallTagLib(benchmark::State& state) {
  timedPasses(state, SmallSet(), [] { return rewriteTagLib(SmallSet()); });
}
// TagLib's rewrite made durable too: the same flush of the file system the batch pays.
void BM_SmallTagLibFlushed(benchmark::State& state) {
  timedPasses(state, SmallSet(), [] {
    return rewriteTagLib(SmallSet()) && kvx::RealFileOps().FlushFileSystem(SmallSet().files[0]);
  });
}
void BM_LargeBatch(benchmark::State& state) {
  timedPasses(state, LargeSet(), [] { return rewriteBatch(LargeSet()); });
}
void BM_LargePerFile(benchmark::State& state) {
  timedPasses(state, LargeSet(), [] { return rewritePerFile(LargeSet()); });
}
// `cp` of the large set into an empty folder, each pass like the first.
void cpPasses(benchmark::State& state, bool flush) {
  auto fresh = [] {
    fs::remove_all(LargeSet().Copies());
    fs::create_directories(LargeSet().Copies());
    LargeSet().Restore();
  };
  fresh();
  if (!cp(LargeSet(), flush)) state.SkipWithError("cp failed");
  for (auto _ : state) {
    state.PauseTiming();
    fresh();
    state.ResumeTiming();
    if (!cp(LargeSet(), flush)) state.SkipWithError("cp failed");
  }
  fs::remove_all(LargeSet().Copies());
  countFiles(state, LargeSet());
}
void BM_LargeCp(benchmark::State& state) { cpPasses(state, false); }
void BM_LargeCpFlushed(benchmark::State& state) { cpPasses(state, true); }

// Collects each run's files per second and prints them side by side at the end.
class SideBySide : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      auto it = r.counters.find("files/s");
      if (it != r.counters.end() && !r.error_occurred)
        rates_[r.run_name.function_name] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::fflush(stdout);
    GetOutputStream().flush();
    auto rate = [&](const std::string& name) {
      auto it = rates_.find(name);
      return it == rates_.end() ? 0.0 : it->second;
    };
    auto kb = [](const Corpus& c) {
      return static_cast<double>(c.bytes) / static_cast<double>(c.files.size()) / 1024;
    };
    std::printf("\nfiles per second\n");
    if (rate("BM_ReadKvx") > 0)
      std::printf("  read, %zu files of %.0f KB:   kvx %8.0f   TagLib %8.0f   kvx/TagLib %.2f\n",
                  ReadSet().files.size(), kb(ReadSet()), rate("BM_ReadKvx"), rate("BM_ReadTagLib"),
                  rate("BM_ReadKvx") / rate("BM_ReadTagLib"));
    if (rate("BM_SmallBatch") > 0)
      std::printf(
          "  rewrite, %zu files of %.1f KB: batch %8.0f   per-file flush %8.0f   TagLib %8.0f   "
          "TagLib + flush %8.0f\n"
          "    batch speed / TagLib speed %.2f (goal: at least 1), / (TagLib + flush) speed %.2f\n",
          SmallSet().files.size(), kb(SmallSet()), rate("BM_SmallBatch"), rate("BM_SmallPerFile"),
          rate("BM_SmallTagLib"), rate("BM_SmallTagLibFlushed"),
          rate("BM_SmallBatch") / rate("BM_SmallTagLib"),
          rate("BM_SmallBatch") / rate("BM_SmallTagLibFlushed"));
    if (rate("BM_LargeBatch") > 0)
      std::printf(
          "  rewrite, %zu files of %.0f KB: batch %8.0f   per-file flush %8.0f   cp %8.0f   "
          "cp + flush %8.0f\n"
          "    batch time / cp time %.2f (goal: at most 1.2), / (cp + flush) time %.2f\n",
          LargeSet().files.size(), kb(LargeSet()), rate("BM_LargeBatch"), rate("BM_LargePerFile"),
          rate("BM_LargeCp"), rate("BM_LargeCpFlushed"), rate("BM_LargeCp") / rate("BM_LargeBatch"),
          rate("BM_LargeCpFlushed") / rate("BM_LargeBatch"));
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const int iterations = envInt("KVX_BENCH_ITERATIONS", 3);
  const int largeIterations = envInt("KVX_BENCH_LARGE_ITERATIONS", 1);
  for (auto [name, fn, n] : {std::tuple{"BM_ReadKvx", &BM_ReadKvx, iterations},
                             {"BM_ReadTagLib", &BM_ReadTagLib, iterations},
                             {"BM_SmallBatch", &BM_SmallBatch, iterations},
                             {"BM_SmallPerFile", &BM_SmallPerFile, iterations},
                             {"BM_SmallTagLib", &BM_SmallTagLib, iterations},
                             {"BM_SmallTagLibFlushed", &BM_SmallTagLibFlushed, iterations},
                             {"BM_LargeCp", &BM_LargeCp, largeIterations},
                             {"BM_LargeCpFlushed", &BM_LargeCpFlushed, largeIterations},
                             {"BM_LargeBatch", &BM_LargeBatch, largeIterations},
                             {"BM_LargePerFile", &BM_LargePerFile, largeIterations}})
    benchmark::RegisterBenchmark(name, fn)
        ->Iterations(n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  SideBySide reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
