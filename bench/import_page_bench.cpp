// The Import page at large sizes. Targets: a home folder of 2,000 sub-folders builds the tree in
// under 0.3 s; a folder of 100,000 files is listed into both grids in under 1 s while the window
// never stops for more than 0.2 s; a folder made on disk shows in the tree within 0.5 s.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/song_base.h"
#include "common/ini_file.h"
#include "folders/folder_tree_nodes.h"
#include "folders/linux_folder_source.h"
#include "frm_exch.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 2000;
constexpr int kFiles = 100000;

void Touch(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

struct BenchPage {
  fs::path dir;
  std::unique_ptr<kvx::app::TFrmExch> window;

  BenchPage() {
    dir = fs::temp_directory_path() / ("kvx-import-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    for (int i = 0; i < kFolders; ++i)
      fs::create_directories(dir / "home" / ("folder" + std::to_string(i)));
    const fs::path big = dir / "home" / "big";
    fs::create_directories(big);
    for (int i = 0; i < kFiles; ++i)
      Touch(big / ("song" + std::to_string(i) + (i % 2 ? ".MP3" : ".ESR")));
    kvx::CreateSongBase(dir / "base");
    kvx::IniFile ini(dir / "kvexchange.ini");
    ini.WriteString("Setting", "BasePath", (dir / "base").string());
    ini.WriteString("Setting", "MusicPath", (dir / "base" / "Music").string());
    kvx::app::FrmExchOptions options;
    options.settingsFile = dir / "kvexchange.ini";
    options.showError = [](const QString& text) {
      std::fprintf(stderr, "error: %s\n", text.toUtf8().constData());
    };
    options.folderSource = [this] { return std::make_unique<kvx::LinuxFolderSource>(Places()); };
    window = std::make_unique<kvx::app::TFrmExch>(std::move(options));
    window->PC1->setCurrentWidget(window->TabImport);
  }
  kvx::LinuxFolderPlaces Places() const { return {(dir / "home").string(), {}, {}, {}}; }
  ~BenchPage() {
    window.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

std::unique_ptr<BenchPage> page;
BenchPage& bench() {
  if (!page) page = std::make_unique<BenchPage>();
  return *page;
}

// The core alone: the nodes of a home folder of 2,000 sub-folders.
void BM_NodesBuild(benchmark::State& state) {
  kvx::LinuxFolderSource source(bench().Places());
  kvx::FolderTreeNodes nodes(source);
  for (auto _ : state) {
    nodes.Deactivate();
    nodes.Activate();
  }
  state.counters["children"] = static_cast<double>(nodes.RootNode()->Children.size());
}
BENCHMARK(BM_NodesBuild)->Unit(benchmark::kMillisecond);

// The tree control: built anew with its view and watches, as showing the page does.
void BM_TreeBuild(benchmark::State& state) {
  auto& tree = *bench().window->FTree;
  for (auto _ : state) {
    tree.SetActive(false);
    tree.SetActive(true);
    QCoreApplication::processEvents();
  }
  state.counters["children"] = static_cast<double>(tree.Nodes().RootNode()->Children.size());
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond);

// Picking the folder of 100,000 files until both grids show them; the longest stop of the
// window while it runs is measured with a 10 ms timer.
void BM_ListBigFolder(benchmark::State& state) {
  auto& w = *bench().window;
  const QString big = QString::fromStdString((bench().dir / "home" / "big").string());
  double longestStop = 0;
  for (auto _ : state) {
    w.FTree->SelectPath(QString::fromStdString((bench().dir / "home").string()));
    while (w.ListingBusy()) QCoreApplication::processEvents();
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestStop = std::max(longestStop, sinceTick.restart() / 1000.0); });
    ticker.start();
    sinceTick.start();
    w.FTree->SelectPath(big);
    do {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    } while (w.ListingBusy());
    longestStop = std::max(longestStop, sinceTick.elapsed() / 1000.0);
  }
  state.counters["rows"] = w.SGESR->Grid()->RowCount() + w.SGMp3->Grid()->RowCount() - 2;
  state.counters["longest_stop_s"] = longestStop;
}
BENCHMARK(BM_ListBigFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// A folder made on disk until its node is in the tree.
void BM_FolderShows(benchmark::State& state) {
  auto& w = *bench().window;
  int made = 0;
  for (auto _ : state) {
    const std::string path = (bench().dir / "home" / ("made" + std::to_string(made++))).string();
    fs::create_directory(path);
    while (w.FTree->Nodes().FindNodeByPath(path, true) == nullptr)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
}
BENCHMARK(BM_FolderShows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  page.reset();
  return 0;
}
