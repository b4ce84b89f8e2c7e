// The window's lists at the size of a large station: 100,000 songs. Targets: ShowSong (query,
// SongItems, the list's model) under 0.5 s; adding every song to the export list and showing it
// in the grid a few seconds at most.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/demo_base.h"
#include "common/ini_file.h"
#include "export/add_songs.h"
#include "export/song_browser.h"
#include "frm_exch.h"
#include "run/quiet_front_end.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSongs = 100000;

struct BenchWindow {
  fs::path dir;
  std::unique_ptr<kvx::app::TFrmExch> window;

  BenchWindow() {
    dir = fs::temp_directory_path() / ("kvx-window-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const auto start = std::chrono::steady_clock::now();
    kvx::MakeDemoBase(dir / "base", kSongs, 1, false);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "demo table of %d songs made in %.2f s\n", kSongs, took.count());
    kvx::IniFile ini(dir / "kvexchange.ini");
    ini.WriteString("Setting", "BasePath", (dir / "base").string());
    ini.WriteString("Setting", "MusicPath", (dir / "base" / "Music").string());
    kvx::app::FrmExchOptions options;
    options.settingsFile = dir / "kvexchange.ini";
    options.showError = [](const QString& text) {
      std::fprintf(stderr, "error: %s\n", text.toUtf8().constData());
    };
    window = std::make_unique<kvx::app::TFrmExch>(std::move(options));
  }
  ~BenchWindow() {
    window.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Made on first use, gone before the application object.
std::unique_ptr<BenchWindow> benchWindow;
BenchWindow& bench() {
  if (!benchWindow) benchWindow = std::make_unique<BenchWindow>();
  return *benchWindow;
}

// The core alone: the query into SongItems.
void BM_BrowserShowSong(benchmark::State& state) {
  kvx::SongBrowser browser([](const fs::path& p) { return kvx::OpenSongTable(p); });
  browser.SetBasePath((bench().dir / "base").string());
  for (auto _ : state) {
    browser.ShowSong(nullptr);
    benchmark::DoNotOptimize(browser.SongItems().data());
  }
  state.counters["songs"] = static_cast<double>(browser.SongItems().size());
}
BENCHMARK(BM_BrowserShowSong)->Unit(benchmark::kMillisecond);

// The window's ShowSong: query, SongItems and the song list's model.
void BM_WindowShowSong(benchmark::State& state) {
  auto& w = *bench().window;
  for (auto _ : state) w.ShowSong();
  state.counters["rows"] = w.SongModel->rowCount();
}
BENCHMARK(BM_WindowShowSong)->Unit(benchmark::kMillisecond);

// Every song selected, added by the button's handler into an empty export list, the grid shown.
void BM_WindowAddAllSongs(benchmark::State& state) {
  auto& w = *bench().window;
  w.ShowSong();
  w.LBSong->selectAll();
  for (auto _ : state) {
    state.PauseTiming();
    w.ExportItems.Clear();
    state.ResumeTiming();
    w.SBViewListClick(w.SBViewList);
  }
  state.counters["listed"] = static_cast<double>(w.ExportItems.size());
  state.counters["grid_rows"] = w.SGList->Grid()->RowCount() - 1;
}
BENCHMARK(BM_WindowAddAllSongs)->Unit(benchmark::kMillisecond)->Iterations(3);

// The core alone: 100,000 inserts with the breathing's sleeps but no window.
void BM_AddSongsToList(benchmark::State& state) {
  kvx::SongBrowser browser([](const fs::path& p) { return kvx::OpenSongTable(p); });
  browser.SetBasePath((bench().dir / "base").string());
  browser.ShowSong(nullptr);
  kvx::QuietFrontEnd front(std::nullopt, true);
  for (auto _ : state) {
    kvx::ExportList list;
    kvx::AddSongsToList(list, browser.SongItems(), front);
    benchmark::DoNotOptimize(list.size());
  }
}
BENCHMARK(BM_AddSongsToList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchWindow.reset();
  return 0;
}
