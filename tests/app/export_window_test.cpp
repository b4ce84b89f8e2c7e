// The export run in the window: the page is locked while it runs, the list shrinks as songs are
// tagged, and everything is usable again however the run ends.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <thread>

#include "base/demo_base.h"
#include "base/song_base.h"
#include "export/export_selection.h"
#include "formats/esr_file.h"
#include "frm_exch.h"
#include "support/temp_folder.h"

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
    options.showError = [this](const QString& text) { errors_.push_back(text.toStdString()); };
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

  test::TempFolder tmp_;
  std::vector<std::string> errors_;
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
}

}  // namespace
}  // namespace kvx::app
