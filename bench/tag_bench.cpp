// Reading and rewriting the tags of a few thousand MP3 files, side by side with TagLib doing the
// same work in the same run, and with `cp` of the same files for the rewrite.
//
// KVX_BENCH_FILES sets the number of files (default 2000), KVX_BENCH_FRAMES the audio frames of
// each (default 500, about 52 KB), KVX_BENCH_ITERATIONS the passes over them (default 3).
// A rewrite flushes its new file to disk before renaming it over the old one, which neither `cp`
// nor TagLib (which rewrites in place inside the old tag's padding) does; the flushed copy shows
// what that flush costs by itself.

#include <benchmark/benchmark.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <tstring.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/silent_mp3.h"
#include "common/cp1251.h"
#include "common/file_ops.h"
#include "tags/id3v2.h"
#include "tags/song_tags.h"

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

struct Corpus {
  fs::path root;
  std::vector<fs::path> files;
  fs::path copies;
  std::uint64_t bytes = 0;

  Corpus() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("kvx_tag_bench_" + std::to_string(rd()));
    fs::create_directories(root / "songs");
    copies = root / "copies";
    const int count = envInt("KVX_BENCH_FILES", 2000);
    const int frames = envInt("KVX_BENCH_FRAMES", 500);
    for (int i = 0; i < count; ++i) {
      fs::path file = root / "songs" / ("song" + std::to_string(i) + ".mp3");
      const std::string bytes_ =
          foreignTag(i) + kvx::MakeSilentMp3(static_cast<std::uint32_t>(i), frames);
      std::FILE* f = std::fopen(file.c_str(), "wb");
      std::fwrite(bytes_.data(), 1, bytes_.size(), f);
      std::fclose(f);
      bytes += bytes_.size();
      files.push_back(file);
    }
  }
  ~Corpus() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Corpus* corpus = nullptr;

void countFiles(benchmark::State& state) {
  state.counters["files/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * corpus->files.size()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus->bytes));
}

void BM_ReadKvx(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& file : corpus->files) {
      kvx::TID3v2 tag;
      tag.Load(file);
      benchmark::DoNotOptimize(tag.Title().size() + tag.Artist().size() + tag.Track());
    }
  }
  countFiles(state);
}

void BM_ReadTagLib(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& file : corpus->files) {
      TagLib::MPEG::File f(file.c_str(), false);
      auto* tag = f.ID3v2Tag();
      benchmark::DoNotOptimize(tag ? tag->title().size() + tag->artist().size() + tag->track() : 0);
    }
  }
  countFiles(state);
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

void BM_RewriteKvx(benchmark::State& state) {
  const kvx::TSongData song = benchSong();
  for (auto _ : state) {
    for (const auto& file : corpus->files)
      if (!kvx::UpdateTAGFile(file, song, {true, true})) state.SkipWithError("rewrite failed");
  }
  countFiles(state);
}

void BM_RewriteTagLib(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& file : corpus->files) {
      TagLib::MPEG::File f(file.c_str(), false);
      auto* tag = f.ID3v2Tag(true);
      tag->setTitle(TagLib::String("Песня", TagLib::String::UTF8));
      tag->setArtist("Artist");
      tag->setGenre("Rock");
      tag->setComment("TM=215300 IN=12500 VS=80 VE=100 CT=Pop");
      if (!f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone)) state.SkipWithError("save");
    }
  }
  countFiles(state);
}

// The rewrite's yardstick: `cp` of the same files, one process for all of them.
void BM_CopyCp(benchmark::State& state) {
  const std::string command =
      "cp -f '" + (corpus->root / "songs").string() + "'/*.mp3 '" + corpus->copies.string() + "'/";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(corpus->copies);
    fs::create_directories(corpus->copies);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  }
  countFiles(state);
}

// The same copy made the way a rewrite makes its new file: flushed to disk before it counts.
void BM_CopyFlushed(benchmark::State& state) {
  fs::create_directories(corpus->copies);
  for (auto _ : state) {
    for (const auto& file : corpus->files)
      if (!kvx::RealFileOps().WriteSpliced(corpus->copies / file.filename(), {}, file, 0))
        state.SkipWithError("copy failed");
  }
  countFiles(state);
}

// Collects each run's files per second and prints them side by side at the end.
class SideBySide : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      auto it = r.counters.find("files/s");
      if (it != r.counters.end()) rates_[r.benchmark_name()] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::fflush(stdout);
    GetOutputStream().flush();
    auto rate = [&](const std::string& prefix) {
      for (const auto& [name, value] : rates_)
        if (name.rfind(prefix, 0) == 0) return value;
      return 0.0;
    };
    std::printf("\nfiles per second (%zu files of %.0f KB)\n", corpus->files.size(),
                static_cast<double>(corpus->bytes) / corpus->files.size() / 1024);
    std::printf("  read:    kvx %10.0f   TagLib %10.0f   kvx/TagLib %.2f\n", rate("BM_ReadKvx"),
                rate("BM_ReadTagLib"), rate("BM_ReadKvx") / rate("BM_ReadTagLib"));
    std::printf("  rewrite: kvx %10.0f   TagLib %10.0f   kvx/TagLib %.2f\n", rate("BM_RewriteKvx"),
                rate("BM_RewriteTagLib"), rate("BM_RewriteKvx") / rate("BM_RewriteTagLib"));
    std::printf("  copy:    cp  %10.0f   flushed copy %10.0f\n", rate("BM_CopyCp"),
                rate("BM_CopyFlushed"));
    std::printf("  rewrite time / cp time %.2f, / flushed copy time %.2f\n",
                rate("BM_CopyCp") / rate("BM_RewriteKvx"),
                rate("BM_CopyFlushed") / rate("BM_RewriteKvx"));
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Corpus files;
  corpus = &files;
  const int iterations = envInt("KVX_BENCH_ITERATIONS", 3);
  for (auto [name, fn] : {std::pair{"BM_ReadKvx", &BM_ReadKvx},
                          {"BM_ReadTagLib", &BM_ReadTagLib},
                          {"BM_CopyCp", &BM_CopyCp},
                          {"BM_CopyFlushed", &BM_CopyFlushed},
                          {"BM_RewriteKvx", &BM_RewriteKvx},
                          {"BM_RewriteTagLib", &BM_RewriteTagLib}})
    benchmark::RegisterBenchmark(name, fn)
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  SideBySide reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
