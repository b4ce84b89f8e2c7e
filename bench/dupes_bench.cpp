// The sound check of songs side by side, in one run, with what it is measured against:
//   audio hash:  the audio hash of each song (one core) beside `cat` of the same files; the goal
//                is at least 0.8 of cat's speed.
//   fingerprint: the sounds of the songs (hash and fingerprint, both cores, as kvx dupes reads
//                them) beside `fpcalc` run once per file, two at a time, with its own defaults
//                (120 s) and with -length 30 (the seconds fingerprinted here); the goal is at
//                least 3 times fpcalc's throughput. And the fingerprint alone (one core) beside
//                libmpg123 decoding the same seconds in stereo at the full rate (the floor; goal:
//                at most 1.5 times) and at the quarter rate in mono that the fingerprint decodes.
//   lookup:      one lookup among 1,000 and 100,000 fingerprints (goal: under 5 ms), the index's
//                memory, and a cache file of 100,000 songs (goal: under 100 MB) and its loading.
//   import:      the MP3 import of the songs into a base of 10,000 songs, without and with the
//                check of each song against the base's warm cache and the songs before it, run
//                beside it as the import will run it (goal: at most 1.5 times); and what the
//                check costs before the first song.
// The songs are the tests' synthesized music: ten 22 s clips joined, about 3.7 minutes and
// 5.3 MB at 192 kbit/s, each its own audio. The lookup's 100,000 fingerprints besides the real
// ones are random walks whose neighbouring items differ in about three bits, as real ones do.
//
// KVX_BENCH_SONGS sets the number of songs (default 100).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <mpg123.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/song_base.h"
#include "bench_folder.h"
#include "dupes/acoustic_print.h"
#include "dupes/audio_span.h"
#include "dupes/base_sounds.h"
#include "dupes/dupe_check.h"
#include "dupes/mpeg_frame.h"
#include "dupes/music_clips.h"
#include "dupes/print_compare.h"
#include "dupes/sound_cache.h"
#include "dupes/sound_index.h"
#include "dupes/sound_reader.h"
#include "fileops/file_ops.h"
#include "import/mp3_import.h"
#include "run/quiet_front_end.h"
#include "tags/song_tags.h"

namespace {

namespace fs = std::filesystem;
using namespace kvx;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Songs {
  bench::BenchFolder folder{"kvx-dupes-bench-"};
  std::vector<fs::path> files;
  fs::path list;  // the files' names, NUL-separated, for xargs
  std::uint64_t bytes = 0;
};

void MakeSongs(Songs& s) {
  const test::MusicClips& c = test::Clips();
  const std::vector<std::string> clips = {ReadFile(c.song1At192), ReadFile(c.song2),
                                          ReadFile(c.song3), ReadFile(c.otherTune)};
  const int count = EnvInt("KVX_BENCH_SONGS", 100);
  std::string names;
  for (int i = 0; i < count; ++i) {
    std::string bytes;
    for (int k = 0; k < 10; ++k)
      bytes += clips[static_cast<std::size_t>((i + k * (i / 4 + 1)) % 4)];
    // Its own audio: one byte of a frame's data, past the first seconds.
    bytes[bytes.size() / 2] = static_cast<char>(i);
    const fs::path file = s.folder.path() / "songs" / ("song" + std::to_string(i) + ".mp3");
    WriteFile(file, bytes);
    s.files.push_back(file);
    s.bytes += bytes.size();
    names += file.string() + '\0';
  }
  s.list = s.folder.path() / "list";
  WriteFile(s.list, names);
}

const Songs& TheSongs() {
  static Songs songs;
  static const bool made = (MakeSongs(songs), true);
  (void)made;
  return songs;
}

void Shell(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void Throughput(benchmark::State& state, const Songs& s) {
  state.SetBytesProcessed(static_cast<std::int64_t>(s.bytes) * state.iterations());
  state.counters["songs"] = static_cast<double>(s.files.size());
  state.counters["ms_per_song"] = benchmark::Counter(
      static_cast<double>(s.files.size()) * 1e-3,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- audio hash

void BM_Cat(benchmark::State& state) {
  const Songs& s = TheSongs();
  const std::string command = "xargs -0 cat < '" + s.list.string() + "' > /dev/null";
  Shell(state, command);  // the files into the page cache, as for every pass after
  for (auto _ : state) Shell(state, command);
  Throughput(state, s);
}

void BM_AudioHash(benchmark::State& state) {
  const Songs& s = TheSongs();
  SoundReader reader(false);
  for (auto _ : state)
    for (const fs::path& f : s.files) benchmark::DoNotOptimize(reader.Read(f));
  Throughput(state, s);
}

// ---- fingerprint

void BM_SoundsBothCores(benchmark::State& state) {
  const Songs& s = TheSongs();
  std::vector<std::string> paths;
  for (const fs::path& f : s.files) paths.push_back("\\SONGS\\" + f.filename().string());
  QuietFrontEnd quiet(std::nullopt, true);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(s.folder.path() / kSoundCacheFolder);
    state.ResumeTiming();
    BaseSounds sounds(s.folder.path(), s.folder.path());
    const SoundsUpdate u = sounds.Update(paths, quiet);
    if (u.read != s.files.size()) state.SkipWithError("songs not read");
  }
  Throughput(state, s);
}

void Fpcalc(benchmark::State& state, const std::string& options) {
  const Songs& s = TheSongs();
  const std::string command =
      "xargs -0 -P2 -n1 fpcalc " + options + " < '" + s.list.string() + "' > /dev/null";
  for (auto _ : state) Shell(state, command);
  Throughput(state, s);
}
void BM_FpcalcBothCores(benchmark::State& state) { Fpcalc(state, ""); }
void BM_FpcalcBothCores30s(benchmark::State& state) { Fpcalc(state, "-length 30"); }

// The bytes of each song's audio span, read once: the decoding benchmarks time no reading.
const std::vector<std::string>& Spans() {
  static const std::vector<std::string> spans = [] {
    std::vector<std::string> out;
    for (const fs::path& f : TheSongs().files) {
      const std::string bytes = ReadFile(f);
      MemoryBytes source(bytes);
      const AudioSpan span = FindAudioSpan(source);
      // Twice the bytes of the seconds fingerprinted is enough at any bit rate used here.
      out.push_back(bytes.substr(span.begin, std::min<std::uint64_t>(span.Length(), 2 << 20)));
    }
    return out;
  }();
  return spans;
}

void BM_PrintOneCore(benchmark::State& state) {
  AcousticPrinter printer;
  std::size_t items = 0;
  for (auto _ : state) {
    for (const std::string& span : Spans()) {
      printer.Start(StreamInfoOf(span, span.size())->sampleRate);
      for (std::size_t at = 0; at < span.size(); at += 64 * 1024)
        if (!printer.Feed(span.data() + at, std::min<std::size_t>(64 * 1024, span.size() - at)))
          break;
      items += printer.Finish().size();
    }
  }
  state.counters["items_per_song"] =
      static_cast<double>(items) / static_cast<double>(state.iterations() * Spans().size());
  state.counters["ms_per_song"] = benchmark::Counter(
      static_cast<double>(Spans().size()) * 1e-3,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// libmpg123 decoding the seconds the fingerprint takes: stereo at the full rate, or as the
// fingerprint decodes them.
void Decode(benchmark::State& state, bool asPrinted) {
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  std::vector<unsigned char> out(64 * 1024);
  for (auto _ : state) {
    for (const std::string& span : Spans()) {
      mpg123_param(h, MPG123_FLAGS,
                   MPG123_QUIET | MPG123_GAPLESS | (asPrinted ? MPG123_MONO_MIX : 0), 0);
      mpg123_param(h, MPG123_DOWN_SAMPLE, asPrinted ? 2 : 0, 0);
      mpg123_format_none(h);
      for (long rate : {11025L, 44100L})
        mpg123_format(h, rate, asPrinted ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);
      mpg123_open_feed(h);
      mpg123_feed(h, reinterpret_cast<const unsigned char*>(span.data()), span.size());
      long samples = 0;
      const long wanted = static_cast<long>(kPrintSeconds * (asPrinted ? 11025 : 44100 * 2));
      while (samples < wanted) {
        std::size_t got = 0;
        const int status = mpg123_read(h, out.data(), out.size(), &got);
        samples += static_cast<long>(got / 2);
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) break;
      }
      mpg123_close(h);
      if (samples < wanted) state.SkipWithError("too little audio");
    }
  }
  mpg123_delete(h);
  state.counters["ms_per_song"] = benchmark::Counter(
      static_cast<double>(Spans().size()) * 1e-3,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_Mpg123DecodeOneCore(benchmark::State& state) { Decode(state, false); }
void BM_Mpg123DecodeAsPrintedOneCore(benchmark::State& state) { Decode(state, true); }

// ---- lookup and cache

// A fingerprint of `items` items whose neighbours differ in about three bits.
AcousticPrint RandomWalkPrint(std::mt19937& random, std::size_t items) {
  AcousticPrint print;
  std::uint32_t item = random();
  for (std::size_t i = 0; i < items; ++i) {
    const int flips = i % 16 == 0 ? 12 : static_cast<int>(random() % 5);
    for (int f = 0; f < flips; ++f) item ^= 1u << (random() % 32);
    print.push_back(item);
  }
  return print;
}

// `count` songs' sounds: random walks, and the real sound of the test music's song 1 last.
std::deque<SongSound> ManySounds(std::size_t count) {
  std::mt19937 random(42);
  std::deque<SongSound> sounds;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    SongSound s;
    s.audio = {random(), random(), 5000000};
    s.printMade = true;
    s.bitRate = 192000;
    s.duration = 220;
    s.print = RandomWalkPrint(random, 228);
    sounds.push_back(std::move(s));
  }
  sounds.push_back(*SoundReader().Read(test::Clips().song1At192));
  return sounds;
}

void BM_Lookup(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::deque<SongSound> sounds = ManySounds(count);
  SoundIndex index;
  for (const SongSound& s : sounds) index.Add(&s);
  index.Build();
  const SongSound query = *SoundReader().Read(test::Clips().song1At128);
  std::size_t found = 0;
  for (auto _ : state) found += index.Matches(query).size();
  if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("not found once");
  state.counters["index_MB"] = static_cast<double>(index.MemoryBytes()) / 1e6;
}

void BM_CacheOf100k(benchmark::State& state) {
  bench::BenchFolder folder("kvx-dupes-cache-");
  const std::deque<SongSound> sounds = ManySounds(100000);
  {
    SoundCache cache(folder.path());
    std::size_t n = 0;
    for (const SongSound& s : sounds) {
      ++n;
      cache.Put({"\\ARTIST " + std::to_string(n % 3000) + "\\SONG TITLE NUMBER " +
                     std::to_string(n) + ".MP3",
                 {5000000 + n, 1700000000000000000 + static_cast<std::int64_t>(n)},
                 s});
    }
    if (!cache.Flush()) state.SkipWithError("cache not written");
  }
  std::size_t loaded = 0;
  for (auto _ : state) loaded = SoundCache(folder.path()).size();
  if (loaded != sounds.size()) state.SkipWithError("entries lost");
  state.counters["file_MB"] =
      static_cast<double>(fs::file_size(folder.path() / kSoundCacheFolder / kSoundCacheFile)) / 1e6;
}

// ---- import

struct ImportBase {
  bench::BenchFolder folder{"kvx-dupes-import-"};
  fs::path base, music, pristine, in;
  std::vector<fs::path> names;  // of the songs in `in`
};

// A base of 10,000 songs (small files) whose cache holds their sounds, kept pristine to start
// each pass from; and the songs, tagged for the MP3 import with paths of their own.
void MakeImportBase(ImportBase& b) {
  b.base = b.folder.path() / "base";
  b.music = b.base / "Music";
  b.pristine = b.folder.path() / "pristine";
  b.in = b.folder.path() / "in";
  CreateSongBase(b.base);
  const std::deque<SongSound> sounds = ManySounds(10000);
  auto table = OpenSongTable(SongTablePathOf(b.base.string()));
  SoundCache cache(b.base);
  table->BeginTransaction();
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    const std::string name = "S" + std::to_string(i) + ".MP3";
    const fs::path file = b.music / "BASE" / name;
    WriteFile(file, "frames " + std::to_string(i));
    table->Append();
    table->SetText("FPath", "\\BASE\\" + name);
    table->Post();
    SongSound sound = sounds[i];
    sound.audio.bytes = fs::file_size(file);  // no more audio than the file holds
    cache.Put({"\\BASE\\" + name, *StampOf(file), std::move(sound)});
  }
  table->CommitTransaction();
  table.reset();
  cache.Flush();
  fs::create_directories(b.pristine);
  fs::copy_file(b.base / kSongTableFileName, b.pristine / kSongTableFileName);
  fs::copy(b.base / kSoundCacheFolder, b.pristine / kSoundCacheFolder);
  TagOptions tag;
  tag.TMix = true;
  for (std::size_t i = 0; i < TheSongs().files.size(); ++i) {
    const fs::path file = b.in / TheSongs().files[i].filename();
    fs::create_directories(b.in);
    fs::copy_file(TheSongs().files[i], file);
    TSongData song;
    song.Path = "\\IN\\SONG" + std::to_string(i) + ".MP3";
    song.Title = "Song " + std::to_string(i);
    song.Artist = "Artist";
    song.Time = 220;
    UpdateTAGFile(file, song, tag);
    b.names.push_back(file.filename());
  }
}

const ImportBase& TheImportBase() {
  static ImportBase base;
  static const bool made = (MakeImportBase(base), true);
  (void)made;
  return base;
}

// What the check costs before the first song: the base's song paths, their files' stamps, the
// cache and the index.
void BM_DupeCheckOf10k(benchmark::State& state) {
  const ImportBase& b = TheImportBase();
  QuietFrontEnd quiet(std::nullopt, true);
  for (auto _ : state) {
    auto table = OpenSongTable(SongTablePathOf(b.base.string()));
    DupeCheck check(b.base, b.music, *table, quiet);
    if (check.unknown() != 0) state.SkipWithError("the cache is not warm");
  }
}

// Drops the files' pages from the page cache, so that the next pass reads them from the disk.
void ForgetPages(const std::vector<fs::path>& files) {
  for (const fs::path& f : files) {
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// The MP3 import of the songs into the base. With `check`, beside it and on the cores it leaves,
// what the import will do once it checks each song: the check is made from the base's warm cache,
// each song's sound is read ahead and checked against the base and the songs before it, and the
// cache learns the songs brought in. With range(0) 1 the songs are read from the disk, as an
// import from another disk reads them; with 0 from the page cache, where the import is quickest
// and the check weighs most.
void Import(benchmark::State& state, bool check) {
  const bool cold = state.range(0) == 1;
  const ImportBase& b = TheImportBase();
  QuietFrontEnd quiet(std::nullopt, true);
  std::size_t dupes = 0;
  std::vector<fs::path> files;
  for (const fs::path& name : b.names) files.push_back(b.in / name);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(b.music / "IN");
    fs::remove_all(b.base / "kvexchange-runs");
    fs::remove_all(b.base / kSoundCacheFolder);
    fs::copy_file(b.pristine / kSongTableFileName, b.base / kSongTableFileName,
                  fs::copy_options::overwrite_existing);
    fs::copy(b.pristine / kSoundCacheFolder, b.base / kSoundCacheFolder);
    RealFileOps().FlushFileSystem(b.base);
    if (cold) ForgetPages(files);
    state.ResumeTiming();
    std::thread checker;
    if (check)
      checker = std::thread([&] {
        auto table = OpenSongTable(SongTablePathOf(b.base.string()));
        DupeCheck dupeCheck(b.base, b.music, *table, quiet);
        SoundPrefetch prefetch(files);
        std::vector<std::optional<SongSound>> sounds;
        for (std::size_t i = 0; i < files.size(); ++i) {
          sounds.push_back(prefetch.Take(i));
          if (sounds.back() && dupeCheck.Check(i, *sounds.back())) ++dupes;
        }
        for (std::size_t i = 0; i < files.size(); ++i)
          if (sounds[i])
            dupeCheck.Brought("\\IN\\SONG" + std::to_string(i) + ".MP3",
                              b.music / "IN" / ("SONG" + std::to_string(i) + ".MP3"), *sounds[i]);
        dupeCheck.Flush();
      });
    SongBasePlaces places{b.music, SongTablePathOf(b.base.string()), {}};
    const ImportReport report =
        ImportFromMp3(places, b.in, b.names, {false, ReplacePolicy::KeepFileAndRow}, quiet);
    if (checker.joinable()) checker.join();
    if (report.imported != static_cast<std::int64_t>(files.size()))
      state.SkipWithError("not every song was imported");
  }
  Throughput(state, TheSongs());
  state.counters["dupes_found"] =
      static_cast<double>(dupes) / static_cast<double>(state.iterations());
}
void BM_ImportWithoutCheck(benchmark::State& state) { Import(state, false); }
void BM_ImportWithDupeCheck(benchmark::State& state) { Import(state, true); }

BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AudioHash)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SoundsBothCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FpcalcBothCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FpcalcBothCores30s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PrintOneCore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Mpg123DecodeOneCore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Mpg123DecodeAsPrintedOneCore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Lookup)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheOf100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DupeCheckOf10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportWithoutCheck)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ImportWithDupeCheck)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Keeps each benchmark's real time for the ratios.
class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times[run.run_name.function_name +
              (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
            run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

void Ratio(const TimesReporter& r, const char* text, const char* a, const char* b,
           const char* goal) {
  auto x = r.times.find(a), y = r.times.find(b);
  if (x != r.times.end() && y != r.times.end() && y->second > 0)
    std::cout << text << ": " << x->second / y->second << " (" << goal << ")\n";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TimesReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  Ratio(r, "cat time / audio hash time", "BM_Cat", "BM_AudioHash", "goal: at least 0.8");
  Ratio(r, "fpcalc time / sounds time", "BM_FpcalcBothCores", "BM_SoundsBothCores",
        "goal: at least 3");
  Ratio(r, "fpcalc -length 30 time / sounds time", "BM_FpcalcBothCores30s", "BM_SoundsBothCores",
        "the same seconds");
  Ratio(r, "fingerprint / libmpg123 decode", "BM_PrintOneCore", "BM_Mpg123DecodeOneCore",
        "goal: at most 1.5");
  Ratio(r, "fingerprint / libmpg123 decode as printed", "BM_PrintOneCore",
        "BM_Mpg123DecodeAsPrintedOneCore", "the fingerprinter's own share");
  Ratio(r, "import from the page cache with the check / without", "BM_ImportWithDupeCheck/0",
        "BM_ImportWithoutCheck/0", "goal: at most 1.5");
  Ratio(r, "import from the disk with the check / without", "BM_ImportWithDupeCheck/1",
        "BM_ImportWithoutCheck/1", "goal: at most 1.5");
  benchmark::Shutdown();
  return 0;
}
