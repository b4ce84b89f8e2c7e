// The Import page as a user drives it: pick a folder and see its files, watch the tree follow the
// disk, import an exported demo base from both grids.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <functional>

#include "base/demo_base.h"
#include "base/song_base.h"
#include "export/export_run.h"
#include "export/export_selection.h"
#include "folders/linux_folder_source.h"
#include "frm_exch.h"
#include "run/quiet_front_end.h"
#include "support/temp_folder.h"

namespace kvx::app {
namespace {

namespace fs = std::filesystem;

// Polls done while pumping the Qt event queue in slices of up to 20 ms plus posted events, so
// watcher signals and queued slots get to run between checks. It returns false once more than ms
// milliseconds pass without done holding. With a predicate that never holds, it becomes a plain
// event-pumping pause, as several tests below use it.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::sendPostedEvents();
  }
  return true;
}

// Reads column 0 of every row after the fixed row 0 and sorts the result, so comparisons ignore
// the grid's own row order; an empty listing still yields one blank name from its single blank
// row.
QStringList Names(StringGrid* grid) {
  QStringList out;
  for (int r = 1; r < grid->Grid()->RowCount(); ++r) out << grid->Grid()->Cell(0, r);
  out.sort();
  return out;
}

// Counts the rows the base's song table yields when selected by Category with a null filter, with
// each callback call adding one.
int CountSongs(const fs::path& base) {
  int rows = 0;
  OpenSongTable(SongTablePathOf(base.string()))
      ->SelectSongs(RootField::Category, nullptr, [&](const SongListRow&) { ++rows; });
  return rows;
}

// Returns a node's child captions in tree order, or an empty list for a null node, so a vanished
// node compares unequal instead of being dereferenced.
QStringList Texts(const TFolderNode* node) {
  QStringList out;
  if (node != nullptr)
    for (const auto& child : node->Children) out << QString::fromStdString(child->Text);
  return out;
}

class ImportWindowTest : public ::testing::Test {
 protected:
  // Each test gets a fresh song base and a settings file with CRLF lines pointing BasePath and
  // MusicPath at it. It also gets a mount table listing only the root volume, which Open hands to
  // the folder source.
  void SetUp() override {
    fs::create_directories(home());
    base_ = tmp_ / "base";
    CreateSongBase(base_);
    tmp_.Write("kvexchange.ini", "[Setting]\r\nBasePath=" + base_.string() +
                                     "\r\nMusicPath=" + (base_ / "Music").string() + "\r\n");
    WriteMounts("/dev/vda / ext4 rw 0 0\n");
  }

  fs::path home() const { return tmp_ / "home"; }
  void WriteMounts(const std::string& text) { tmp_.Write("mounts", text); }

  // An empty mountTable means the test's own mounts file. The folder source is built only from
  // temporary paths, so the tree never reads the real user's folders. Errors and infos are
  // collected in lists for the asserts. Switching to the Import tab must leave the tree active,
  // with watching on exactly when no error was reported.
  void Open(std::string mountTable = {}) {
    if (mountTable.empty()) mountTable = (tmp_ / "mounts").string();
    FrmExchOptions options;
    options.settingsFile = tmp_ / "kvexchange.ini";
    options.showError = [this](const QString& text) { errors_ << text; };
    options.showInfo = [this](const QString& text) { infos_ << text; };
    options.folderSource = [this, mountTable] {
      return std::make_unique<LinuxFolderSource>(LinuxFolderPlaces{
          home().string(), mountTable, (tmp_ / "labels").string(), (tmp_ / "trash").string()});
    };
    w_ = std::make_unique<TFrmExch>(std::move(options));
    w_->PC1->setCurrentWidget(w_->TabImport);
    ASSERT_TRUE(w_->FTree->Active());
    ASSERT_EQ(w_->FTree->Watching(), errors_.isEmpty());
  }

  // Picks the folder's node in the tree as a user's click does.
  void Pick(const fs::path& folder) {
    TFolderNode* node = w_->FTree->Nodes().FindNodeByPath(folder.string(), false);
    ASSERT_NE(node, nullptr);
    const auto* model = static_cast<FolderTreeModel*>(w_->FTree->model());
    w_->FTree->setCurrentIndex(model->IndexOf(node));
    ASSERT_EQ(w_->FTree->GetSelectedPath().toStdString(), folder.string());
    // The picked folder's files are listed in the background; the grids may only be read once
    // ListingBusy clears.
    ASSERT_TRUE(WaitFor([&] { return !w_->ListingBusy(); }));
  }

  TFolderNode* Node(const fs::path& folder) {
    return w_->FTree->Nodes().FindNodeByPath(folder.string(), true);
  }
  TFolderNode* Computer() { return w_->FTree->Nodes().FindKindNode(TFolderKind::fkMyComputer); }

  test::TempFolder tmp_;
  fs::path base_;
  QStringList errors_, infos_;
  std::unique_ptr<TFrmExch> w_;
};

TEST_F(ImportWindowTest, PickingAFolderListsItsFilesAndFollowsThemOnDisk) {
  // Mixed-case extensions show that both grids match .esr and .mp3 in any case. x.txt fits neither
  // grid, and the folder named folder.ESR must not appear as a file.
  for (const char* f : {"in/a.ESR", "in/B.esr", "in/s.mp3", "in/t.MP3", "in/x.txt", "other/o.mp3"})
    tmp_.Write(fs::path("home") / f, std::string(1024, 'x'));
  fs::create_directories(home() / "in/folder.ESR");
  Open();
  // The tree: the home folder at the root, "Компьютер" with its volume, then the folders.
  EXPECT_EQ(Texts(w_->FTree->Nodes().RootNode()), QStringList({"Компьютер", "in", "other"}));
  EXPECT_EQ(Texts(Computer()), QStringList({"/"}));

  Pick(home() / "in");
  // The sort is case-sensitive, so "B.esr" comes before "a.ESR" because uppercase letters order
  // before lowercase ones.
  EXPECT_EQ(Names(w_->SGESR), QStringList({"B.esr", "a.ESR"}));
  EXPECT_EQ(Names(w_->SGMp3), QStringList({"s.mp3", "t.MP3"}));
  // Column 1 holds the size; each file was written with 1024 bytes and shows as a right-aligned "1
  // K".
  EXPECT_EQ(w_->SGMp3->Grid()->Cell(1, 1), "     1 K");
  EXPECT_EQ(w_->SGMp3->Grid()->Cell(0, 0), "");  // the fixed row stays blank

  // The user picks t.MP3; files come and go while the folder stays picked.
  const int t = w_->SGMp3->Grid()->Cell(0, 1) == "t.MP3" ? 0 : 1;
  w_->SGMp3->selectRow(t);
  tmp_.Write("home/in/u.mp3", "");
  fs::remove(home() / "in/s.mp3");
  // Neither change re-picks the folder; the grid must catch up from disk on its own.
  ASSERT_TRUE(WaitFor([&] { return Names(w_->SGMp3) == QStringList({"t.MP3", "u.mp3"}); }));
  // The selection must have stayed on t.MP3 by name even though the rows around it changed.
  const int top = w_->SGMp3->Selection().first;
  EXPECT_EQ(w_->SGMp3->Grid()->Cell(0, top), "t.MP3");

  // Another folder replaces the rows; an empty one leaves one blank row.
  Pick(home() / "other");
  EXPECT_EQ(Names(w_->SGMp3), QStringList({"o.mp3"}));
  // With no .esr files, the ESR grid keeps one blank row rather than none.
  EXPECT_EQ(Names(w_->SGESR), QStringList({""}));
}

TEST_F(ImportWindowTest, TheTreeFollowsFoldersMadeRenamedAndRemovedOnDisk) {
  fs::create_directories(home() / "music/rock");
  Open();
  const fs::path music = home() / "music";
  auto* model = static_cast<FolderTreeModel*>(w_->FTree->model());
  auto homeTexts = [&] { return Texts(w_->FTree->Nodes().RootNode()); };

  // Each step changes the disk and gives the captions expected under the home root afterwards,
  // with "Компьютер" always first.
  struct Step {
    std::function<void()> change;
    QStringList home;
  } inHome[] = {
      {[&] { fs::create_directory(home() / "new"); }, {"Компьютер", "music", "new"}},
      {[&] { fs::rename(home() / "new", home() / "Renamed"); }, {"Компьютер", "music", "Renamed"}},
      {[&] { fs::remove(home() / "Renamed"); }, {"Компьютер", "music"}},
  };
  for (const Step& step : inHome) {
    step.change();
    EXPECT_TRUE(WaitFor([&] { return homeTexts() == step.home; }))
        << homeTexts().join(",").toStdString();
  }

  // In a folder the user opened, which stays open and keeps the folder picked in it.
  w_->show();
  // Pumps events for 100 ms so the shown window settles before the expand.
  WaitFor([] { return false; }, 100);
  w_->FTree->expand(model->IndexOf(Node(music)));  // as the user opens it
  // Expanding the node is what loads its children, here just rock.
  ASSERT_EQ(Texts(Node(music)), QStringList({"rock"}));
  w_->FTree->SelectPath(QString::fromStdString((music / "rock").string()));
  struct MusicStep {
    std::function<void()> change;
    QStringList music;
  } inMusic[] = {
      {[&] { fs::create_directory(music / "jazz"); }, {"jazz", "rock"}},
      {[&] { fs::rename(music / "jazz", music / "Blues"); }, {"Blues", "rock"}},
      {[&] { fs::remove(music / "Blues"); }, {"rock"}},
  };
  for (const MusicStep& step : inMusic) {
    step.change();
    // The node is looked up again on every poll, and a missing music node counts as not done yet.
    EXPECT_TRUE(WaitFor([&] { return Node(music) && Texts(Node(music)) == step.music; }))
        << Texts(Node(music)).join(",").toStdString();
    // Each refresh must keep the opened folder expanded and rock selected.
    EXPECT_TRUE(w_->FTree->isExpanded(model->IndexOf(Node(music))));
    EXPECT_EQ(w_->FTree->GetSelectedPath().toStdString(), (music / "rock").string());
  }
  // The picked folder itself removed: its parent is picked.
  fs::remove(music / "rock");
  // Removing the selected folder moves the selection up to its parent.
  EXPECT_TRUE(
      WaitFor([&] { return w_->FTree->GetSelectedPath().toStdString() == music.string(); }));
}

TEST_F(ImportWindowTest, AnEndingSessionStopsTheWatchingUnlessRefused) {
  Open();
  bool answer = false;
  // The handler's answer decides the outcome: false refuses and watching continues, true stops
  // watching.
  w_->FTree->OnEndSessionQuery = [&](TFolderTree* sender, bool& CanEndSession) {
    EXPECT_EQ(sender, w_->FTree);
    CanEndSession = answer;
  };
  EXPECT_FALSE(w_->FTree->EndSessionQuery());
  EXPECT_TRUE(w_->FTree->Watching());
  answer = true;
  EXPECT_TRUE(w_->FTree->EndSessionQuery());
  EXPECT_FALSE(w_->FTree->Watching());
  // With watching stopped, a folder made afterwards must still be missing after 300 ms of events.
  fs::create_directory(home() / "late");
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(Texts(w_->FTree->Nodes().RootNode()), QStringList({"Компьютер"}));
}

TEST_F(ImportWindowTest, WithoutAWatchTheTreeStaysUsableAndSaysSo) {
  fs::create_directories(home() / "in");
  Open();
  ASSERT_NE(w_->FTree->SelectPath(QString::fromStdString((home() / "in").string())), nullptr);
  // Leaving and re-entering the Import tab sets up the watch again. The home root is renamed away
  // in between, so that setup fails with one kWatchFailedMessage while the tree stays active.
  w_->PC1->setCurrentWidget(w_->TabSetts);
  fs::rename(home(), tmp_ / "gone");  // the root can no longer be watched
  w_->PC1->setCurrentWidget(w_->TabImport);
  EXPECT_EQ(errors_, QStringList({kWatchFailedMessage}));
  EXPECT_TRUE(w_->FTree->Active());
  EXPECT_FALSE(w_->FTree->Watching());
  EXPECT_EQ(w_->FTree->GetSelectedPath(), "");  // not picked again after the failure
  EXPECT_EQ(Texts(Computer()), QStringList({"/"}));
}

TEST_F(ImportWindowTest, VolumesComeAndGoUnderComputer) {
  fs::create_directories(tmp_ / "stick");
  Open();
  const QString stick = QString::fromStdString((tmp_ / "stick").string());
  // Only the mounts file changes; the tree must notice and add the stick under Computer, captioned
  // by its mount path.
  WriteMounts("/dev/vda / ext4 rw 0 0\n/dev/sdz1 " + (tmp_ / "stick").string() + " vfat rw 0 0\n");
  EXPECT_TRUE(WaitFor([&] { return Texts(Computer()) == QStringList({"/", stick}); }));
  WriteMounts("/dev/vda / ext4 rw 0 0\n");
  EXPECT_TRUE(WaitFor([&] { return Texts(Computer()) == QStringList({"/"}); }));
}

TEST_F(ImportWindowTest, AMountedFileSystemShowsUpWithinASecond) {
  // A real tmpfs mount needs root, and the test is skipped without it or when mount fails. The
  // tree reads /proc/self/mountinfo here instead of the test's mounts file.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  const fs::path usb = tmp_ / "usb";
  fs::create_directories(usb);
  Open("/proc/self/mountinfo");
  const QString at = QString::fromStdString(usb.string());
  if (::mount("kvxtest", usb.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no mount";
  const bool shown = WaitFor([&] { return Texts(Computer()).contains(at); }, 1000);
  ::umount(usb.c_str());
  EXPECT_TRUE(shown);
  EXPECT_TRUE(WaitFor([&] { return !Texts(Computer()).contains(at); }, 1000));
}

TEST_F(ImportWindowTest, ImportsAnExportedDemoBaseFromBothGrids) {
  const int kSongs = 6;
  const fs::path source = tmp_ / "source", out = home() / "export";
  MakeDemoBase(source, kSongs, 5);
  fs::create_directories(out);
  {
    ExportList list;
    auto table = OpenSongTable(SongTablePathOf(source.string()));
    AddRootToList(*table, RootField::Category, nullptr, list);
    // The table is released before RunExport opens the same song table path.
    table.reset();
    ExportOptions options{CopyMode::Flat, out, true, false, true};
    QuietFrontEnd answers(out / "demo.ESR", true);
    ASSERT_EQ(
        RunExport(options, {source / "Music", SongTablePathOf(source.string()), {}}, list, answers)
            .tagged,
        kSongs);
  }
  Open();
  Pick(out);
  ASSERT_EQ(Names(w_->SGESR), QStringList({"demo.ESR"}));
  ASSERT_EQ(Names(w_->SGMp3).size(), kSongs);

  // While the run goes on, nothing that could start another run or change its inputs is usable.
  std::vector<QWidget*> locked = {w_->SBImportERS, w_->SBImportMP3, w_->SBRunExport,
                                  w_->FTree,       w_->SGESR,       w_->SGMp3,
                                  w_->RGEsrExists, w_->RGMP3Exists, w_->PC1->tabBar()};
  int samples = 0;
  auto sample = [&] {
    ++samples;
    for (QWidget* c : locked) EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
  };
  // Each progress bar change during a run checks that every locked widget is disabled and counts
  // one sample.
  QObject::connect(w_->GERS, &QProgressBar::valueChanged, w_.get(), sample);
  QObject::connect(w_->GMP3, &QProgressBar::valueChanged, w_.get(), sample);

  // The info is checked right after the click, so the click returns only after the ESR import has
  // finished.
  w_->SBImportERS->click();
  const QString done = QString("Импорт %1 файлов из %1 выполнен!").arg(kSongs);
  ASSERT_EQ(infos_, QStringList({done}));
  EXPECT_EQ(CountSongs(base_), kSongs);
  for (QWidget* c : locked) EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();

  // The MP3 files: every row picked, moved into the receiving base.
  fs::remove_all(base_ / "Music");
  w_->RgMP3Move->SetItemIndex(1);
  w_->RGMP3Exists->SetItemIndex(2);
  w_->SGMp3->selectAll();
  w_->SBImportMP3->click();
  EXPECT_EQ(infos_.value(1), done);
  // Progress must have changed more than kSongs times across both runs.
  EXPECT_GT(samples, kSongs);
  EXPECT_EQ(CountSongs(base_), kSongs);
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(base_ / "Music"))
    files += e.is_regular_file();
  EXPECT_EQ(files, kSongs);
  // Moved files leave the grid.
  EXPECT_TRUE(WaitFor([&] { return Names(w_->SGMp3) == QStringList({""}); }));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

}  // namespace
}  // namespace kvx::app
