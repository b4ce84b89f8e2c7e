// The checks before an ESR import of 100,000 songs whose files lie beside the ESR file in 500
// folders, into a music folder that holds half of them: one look at each source file, the music
// folder's names from its listings. Compared with the plain look at every source file.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench_folder.h"
#include "formats/esr_file.h"
#include "import/import_preflight.h"

namespace {

namespace fs = std::filesystem;
using namespace kvx;

constexpr int kSongs = 100000;

std::string SongPath(int n) {
  return "\\ARTIST" + std::to_string(n % 500) + "\\SONG" + std::to_string(n) + ".MP3";
}

void Touch(const fs::path& file) { ::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0644)); }

struct Scene {
  bench::BenchFolder folder{"kvx-preflight-bench-"};
  fs::path in = folder.path() / "in";
  fs::path music = folder.path() / "Music";
  std::string esr;

  Scene() {
    for (int a = 0; a < 500; ++a) {
      fs::create_directories(in / ("ARTIST" + std::to_string(a)));
      fs::create_directories(music / ("ARTIST" + std::to_string(a)));
    }
    esr = "[Songs]\r\n";
    for (int n = 1; n <= kSongs; ++n) {
      std::string rel = SongPath(n).substr(1);
      rel[rel.find('\\')] = '/';
      Touch(in / rel);
      if (n % 2 == 0) Touch(music / rel);
      esr += "Path" + std::to_string(n) + "=" + SongPath(n) + "\r\nTitle" + std::to_string(n) +
             "=Song\r\n";
    }
    esr += "FilesOnThisDir=1\r\nCount=" + std::to_string(kSongs) + "\r\n";
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_EsrImportChecks100k(benchmark::State& state) {
  Scene& scene = TheScene();
  EsrReader reader = EsrReader::Parse(scene.esr);
  ImportOptions options;
  for (auto _ : state) {
    Preflight check = CheckEsrImport(reader, kSongs, scene.in, SourceForm::Paths, scene.music,
                                     options, RealFileOps());
    if (!check.missing.empty()) state.SkipWithError("files missing");
    benchmark::DoNotOptimize(check);
  }
}
BENCHMARK(BM_EsrImportChecks100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The floor: one stat of each source file, nothing else.
void BM_StatEachSource100k(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    std::uintmax_t bytes = 0;
    for (int n = 1; n <= kSongs; ++n) {
      std::string rel = SongPath(n).substr(1);
      rel[rel.find('\\')] = '/';
      bytes += RealFileOps().Look(scene.in / rel).size;
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_StatEachSource100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
