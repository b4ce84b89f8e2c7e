// The export run in the window: the page is locked while it runs, the list shrinks as songs are
// tagged, and everything is usable again however the run ends.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <map>
#include <thread>

#include "base/demo_base.h"
#include "base/song_base.h"
#include "common/song_path.h"
#include "export/export_selection.h"
#include "formats/esr_file.h"
#include "frm_exch.h"
#include "support/temp_folder.h"
#include "support/tmpfs.h"

namespace kvx::app {
namespace {

struct Sample {
  bool anyEnabled;
  int gridRows;
};

class ExportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDemoBase(base(), 30, 11);
    tmp_.Write("kvexchange.ini", "[Setting]\r\nBasePath=" + base().string() +
                                     "\r\nMusicPath=" + (base() / "Music").string() + "\r\n");
    FrmExchOptions options;
    options.settingsFile = tmp_ / "kvexchange.ini";
    options.showError = [this](const QString& text) {
      errors_.push_back(text.toStdString());
      lockedAtError_.push_back(!AnyEnabled());
    };
    form_ = std::make_unique<TFrmExch>(std::move(options));
    auto table = OpenSongTable(SongTablePathOf(base().string()));
    AddRootToList(*table, RootField::Category, nullptr, form_->ExportItems);
    form_->ShowList();
  }

  fs::path base() const { return tmp_ / "base"; }

  std::vector<QWidget*> PageControls() const {
    return {form_->SBRunExport, form_->SGList,  form_->SBViewList, form_->LBSong,   form_->RGDest,
            form_->DEExpDest,   form_->CBCrESR, form_->CBExpComm,  form_->CBExpTMix};
  }
  bool AnyEnabled() const {
    for (QWidget* w : PageControls())
      if (w->isEnabled()) return true;
    return false;
  }
  bool AllEnabled() const {
    for (QWidget* w : PageControls())
      if (!w->isEnabled()) return false;
    return true;
  }

  // The grid's tool tips, row by row below the header.
  std::vector<std::string> Tips() const {
    std::vector<std::string> tips;
    StringGridModel* grid = form_->SGList->Grid();
    for (int r = 0; r < grid->rowCount(); ++r)
      tips.push_back(grid->index(r, 0).data(Qt::ToolTipRole).toString().toStdString());
    return tips;
  }

  test::TempFolder tmp_;
  std::vector<std::string> errors_;
  std::vector<bool> lockedAtError_;  // whether the page was locked when each error was shown
  std::unique_ptr<TFrmExch> form_;
};

TEST_F(ExportWindowTest, PageLockedAndListShrinkingWhileSongsAreTagged) {
  form_->CBExpTMix->setChecked(true);
  const fs::path esr = tmp_ / "demo.ESR";
  // The save dialog answers with a new file.
  QTimer::singleShot(0, form_.get(), [&] {
    form_->SaveD->selectFile(QString::fromStdString(esr.string()));
    QMetaObject::invokeMethod(form_->SaveD, "accept");
  });
  std::vector<Sample> samples;
  // Each song takes a while, so that the run refreshes the list on the way.
  QObject::connect(form_->GProc, &QProgressBar::valueChanged, form_.get(), [&](int) {
    if (form_->GProc->isHidden()) return;  // reset at the end
    samples.push_back({AnyEnabled(), form_->SGList->Grid()->RowCount()});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  ASSERT_TRUE(AllEnabled());

  form_->Guard([&] { form_->SBRunExportClick(form_->SBRunExport); });

  EXPECT_TRUE(errors_.empty());
  ASSERT_EQ(samples.size(), 29u);  // positions 1..29; the gauge starts at 0
  int shrinks = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_FALSE(samples[i].anyEnabled) << i;
    if (i > 0) {
      EXPECT_LE(samples[i].gridRows, samples[i - 1].gridRows);
      shrinks += samples[i].gridRows < samples[i - 1].gridRows;
    }
  }
  EXPECT_EQ(samples.front().gridRows, 31);
  EXPECT_GE(shrinks, 1);  // shown shrinking during the run, not only at its end
  EXPECT_TRUE(AllEnabled());
  EXPECT_TRUE(form_->ExportItems.empty());
  EXPECT_EQ(form_->SGList->Grid()->RowCount(), 2);
  EXPECT_TRUE(form_->GProc->isHidden());
  EXPECT_EQ(EsrReader::Open(esr).Count(), 30);
}

TEST_F(ExportWindowTest, ControlsComeBackWhenTheRunEndsEarlyOrFails) {
  form_->CBCrESR->setChecked(false);
  // No destination folder.
  form_->RGDest->SetItemIndex(2);
  form_->RGDestClick(form_->RGDest);
  EXPECT_FALSE(form_->DEExpDest->isHidden());
  form_->DEExpDest->SetText(QString::fromStdString((tmp_ / "nowhere").string()));
  form_->Guard([&] { form_->SBRunExportClick(form_->SBRunExport); });
  EXPECT_EQ(errors_, std::vector<std::string>{"Папка для копирования файлов не существует!"});
  EXPECT_TRUE(AllEnabled());

  // A song table that cannot be opened: the error box, and the page usable again.
  form_->RGDest->SetItemIndex(0);
  form_->RGDestClick(form_->RGDest);
  EXPECT_TRUE(form_->DEExpDest->isHidden());
  fs::remove(SongTablePathOf(base().string()));
  form_->Guard([&] { form_->SBRunExportClick(form_->SBRunExport); });
  EXPECT_EQ(errors_.size(), 2u);
  EXPECT_TRUE(AllEnabled());
  EXPECT_EQ(form_->ExportItems.size(), 30u);
  // Every box of the run, the core's own or a table error, was shown with the page locked.
  EXPECT_EQ(lockedAtError_, (std::vector<bool>{true, true}));
}

// The window stops a run for a destination without room, with the core's one message, before
// anything is written.
TEST_F(ExportWindowTest, ADestinationWithoutRoomStopsTheRunBeforeAnythingIsWritten) {
  test::Tmpfs small(tmp_ / "small", "16k");
  if (!small.mounted()) GTEST_SKIP() << "no small file system can be mounted here (needs root)";
  form_->CBCrESR->setChecked(false);
  form_->CBExpTMix->setChecked(true);
  form_->RGDest->SetItemIndex(2);
  form_->RGDestClick(form_->RGDest);
  form_->DEExpDest->SetText(QString::fromStdString((tmp_ / "small").string()));
  form_->Guard([&] { form_->SBRunExportClick(form_->SBRunExport); });
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(errors_[0].starts_with("Недостаточно места в папке " + (tmp_ / "small").string()))
      << errors_[0];
  EXPECT_TRUE(fs::is_empty(tmp_ / "small"));
  EXPECT_EQ(form_->ExportItems.size(), 30u);
  EXPECT_TRUE(AllEnabled());
}

TEST_F(ExportWindowTest, RowsThatStayTellWhyUntilTheListChanges) {
  // The first song's name is taken in the destination, the second has no file, a third entry is
  // not in the table; the rest are tagged and leave.
  const fs::path dest = tmp_ / "dest";
  fs::create_directory(dest);
  const std::vector<TSongItem> songs = form_->ExportItems.items();
  PathResolver resolver;
  const std::string first = resolver.Join(base() / "Music", songs[0].Path.view())->filename();
  tmp_.Write("dest/" + first, "taken");
  fs::remove(*resolver.Join(base() / "Music", songs[1].Path.view()));
  TSongItem stranger;
  stranger.Path = "\\NO\\SUCH.MP3";
  stranger.Title = "Нет такой";
  form_->ExportItems.InsertInList(stranger);
  form_->ShowList();
  EXPECT_EQ(Tips(), std::vector<std::string>(31, ""));  // no run yet

  form_->CBCrESR->setChecked(false);
  form_->CBExpTMix->setChecked(true);
  form_->RGDest->SetItemIndex(1);
  form_->RGDestClick(form_->RGDest);
  form_->DEExpDest->SetText(QString::fromStdString(dest.string()));
  form_->Guard([&] { form_->SBRunExportClick(form_->SBRunExport); });
  ASSERT_TRUE(errors_.empty());

  auto tipOf = [&](StayReason reason) {
    return std::string("Осталась в списке: ") + StayReasonText(reason);
  };
  std::map<std::string, std::string> tips;
  const std::vector<std::string> shown = Tips();
  for (std::size_t i = 0; i < form_->ExportItems.size(); ++i)
    tips[form_->ExportItems[i].Path.str()] = shown[i];
  ASSERT_GE(tips.size(), 3u);
  EXPECT_EQ(tips[songs[0].Path.str()], tipOf(StayReason::NameTaken));
  EXPECT_EQ(tips[songs[1].Path.str()], tipOf(StayReason::NoSource));
  EXPECT_EQ(tips[stranger.Path.str()], tipOf(StayReason::NotInTable));
  for (const auto& [path, tip] : tips) EXPECT_FALSE(tip.empty()) << path;

  // Keys that change nothing keep the reasons; a deleted row makes them stale.
  QTest::keyClick(form_->SGList, Qt::Key_Down);
  EXPECT_EQ(Tips(), shown);
  form_->SGList->selectionModel()->setCurrentIndex(form_->SGList->Grid()->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect);
  QTest::keyClick(form_->SGList, Qt::Key_Delete);
  EXPECT_EQ(Tips(), std::vector<std::string>(form_->ExportItems.size(), ""));
}

}  // namespace
}  // namespace kvx::app
