/*
 * Tests the exchange window TFrmExch against a temporary song base of six songs. WindowTest's
 * SetUp makes the base and a settings file pointing at it. Open builds the window with options
 * that count each table opening in queries_, collect error boxes in errors_ and root the folder
 * tree in the test folder. Tests drive the widgets directly and check the lists, the export grid,
 * layout sizes, painted pixels and modal dialogs, with no user present.
 */
#include "frm_exch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "base/song_base.h"
#include "common/ini_file.h"
#include "folders/linux_folder_source.h"
#include "support/song_rows.h"
#include "support/temp_folder.h"
#include "toolkit_translations.h"

namespace kvx::app {
namespace {

namespace fs = std::filesystem;

// Ordered by title; categories Джаз, Поп, Рок.
const std::vector<test::TestSong> kSongs = {
    {"Альфа", "\\POP\\ALFA.MP3", "Ария", "Поп", 45000},
    {"Бета", "\\POP\\BETA.MP3", "Браво", "Поп", 45000},
    {"Вега", "\\ROCK\\VEGA.MP3", "Ария", "Рок", 45001},
    {"Гамма", "\\ROCK\\GAMMA.MP3", "Браво", "Рок", 45001},
    {"Дельта", "\\JAZZ\\DELTA.MP3", "Ария", "Джаз", 45002},
    {"Жук", "\\JAZZ\\ZHUK.MP3", "Браво", "Джаз", 45002},
};

// The first-column text of every row, in model order.
QStringList Rows(QAbstractItemModel* model) {
  QStringList out;
  for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, 0).data().toString();
  return out;
}

// Each test gets a fresh folder, base and settings file; the window is built only when a test
// calls Open, so a test can change the settings first.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = temp_ / "base";
    CreateSongBase(base_);
    test::AddSongs(base_, kSongs);
    ini_ = temp_ / "kvexchange.ini";
    WriteSettings(base_);
  }

  // The music folder is always under the given base, so pointing at another base moves both paths.
  void WriteSettings(const fs::path& base) {
    IniFile ini(ini_);
    ini.WriteString("Setting", "BasePath", base.string());
    ini.WriteString("Setting", "MusicPath", (base / "Music").string());
  }

  std::unique_ptr<TFrmExch> Open() {
    FrmExchOptions options;
    options.settingsFile = ini_;
    // Wraps the real opening so tests can tell which actions query the table and which do not.
    options.openTable = [this](const fs::path& table) {
      ++queries_;
      return OpenSongTable(table);
    };
    // Errors are collected instead of shown, so no modal box stops a test.
    options.showError = [this](const QString& text) { errors_ << text; };
    // The folder tree's home is the test's own folder.
    options.folderSource = [this] {
      // Only the home folder is set; the other places are left empty.
      return std::make_unique<LinuxFolderSource>(
          LinuxFolderPlaces{temp_.path().string(), {}, {}, {}});
    };
    return std::make_unique<TFrmExch>(std::move(options));
  }

  // Shows the window with the Export page `width` pixels wide.
  static void ShowWithExportWidth(TFrmExch& w, int width) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The page fills the window's width less a fixed frame, so the window is widened by the gap
    // between wanted and current page width. The assertion catches a minimum size that refuses it.
    w.resize(w.width() + width - w.TabExport->width(), w.height());
    QApplication::processEvents();
    ASSERT_EQ(w.TabExport->width(), width);
  }

  static void SelectSongs(TFrmExch& w, std::initializer_list<int> rows) {
    // The selection is cleared first, so afterwards exactly `rows` are selected.
    w.LBSong->selectionModel()->clearSelection();
    for (int r : rows)
      w.LBSong->selectionModel()->select(w.SongModel->index(r), QItemSelectionModel::Select);
  }

  // The export list's paths in list order, for comparing whole lists.
  static std::vector<std::string> ListedPaths(const TFrmExch& w) {
    std::vector<std::string> out;
    for (const auto& item : w.ExportItems.items()) out.push_back(item.Path.str());
    return out;
  }

  test::TempFolder temp_;
  fs::path base_, ini_;
  int queries_ = 0;
  QStringList errors_;
};

TEST_F(WindowTest, StartsOnTheExportPageWithHeaderAndFilledLists) {
  auto w = Open();
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join("; ").toStdString();
  // The window opens on the Export page even though Settings is the first tab.
  EXPECT_EQ(w->PC1->currentWidget(), w->TabExport);
  EXPECT_EQ(w->PC1->indexOf(w->TabSetts), 0);
  EXPECT_EQ(w->windowTitle(), "Обмен файлами и базами");

  StringGridModel* grid = w->SGList->Grid();
  EXPECT_EQ(grid->Cell(0, 0), "Наименование");
  EXPECT_EQ(grid->Cell(1, 0), "Исполнитель");
  EXPECT_EQ(grid->Cell(2, 0), "Относительный путь к файлу");
  // An empty export list shows the header row and one blank row.
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(grid->Cell(0, 1), "");

  EXPECT_EQ(Rows(w->RootModel), (QStringList{"Джаз", "Поп", "Рок"}));
  EXPECT_EQ(Rows(w->SongModel), (QStringList{"Альфа", "Бета", "Вега", "Гамма", "Дельта", "Жук"}));
  // Start-up opens the table twice; later tests count further openings from this value.
  EXPECT_EQ(queries_, 2);
  EXPECT_EQ(w->DEBase->Text().toStdString(), base_.string());
  EXPECT_EQ(w->DEMusic->InitialDir().toStdString(), (base_ / "Music").string());
  EXPECT_EQ(w->RgType->ItemIndex(), 0);
  EXPECT_TRUE(w->CBCrESR->isChecked());
  EXPECT_FALSE(w->CBExpComm->isChecked());
  EXPECT_TRUE(w->DEExpDest->isHidden());
  EXPECT_TRUE(w->GSong->isHidden());
  EXPECT_EQ(w->font().pointSize(), 8);
  EXPECT_EQ(w->Memo1->document()->blockCount(), 28);

  // Every control name used elsewhere must be findable as a child object by that name.
  for (const char* name :
       {"PC1",         "TabSetts",     "TabExport",    "TabImport",    "Memo1",        "DEBase",
        "DEMusic",     "SBSaveSet",    "APHeadLabel5", "PanExp",       "SGList",       "Panel3",
        "RGDest",      "DEExpDest",    "GroupBox3",    "CBCrESR",      "CBExpComm",    "CBExpTMix",
        "SBRunExport", "APHeadLabel2", "GProc",        "PanOrg",       "LBSong",       "LBRoot",
        "Panel4",      "SRSong",       "SRRoot",       "SBViewList",   "HDExp",        "GSong",
        "RgType",      "FTree",        "PCImport",     "TabSheet1",    "TabSheet2",    "SGESR",
        "SGMp3",       "GroupBox2",    "GroupBox4",    "RGErsMove",    "RGEsrExists",  "RgMP3Move",
        "RGMP3Exists", "SBImportERS",  "SBImportMP3",  "APHeadLabel6", "APHeadLabel7", "GERS",
        "GMP3",        "SaveD"}) {
    EXPECT_NE(w->findChild<QObject*>(name), nullptr) << name;
  }
}

// The settings point at a folder with no table: one error, empty lists, and the grid still has its
// header and blank row.
TEST_F(WindowTest, WithoutASongTableShowsTheErrorOpensEmptyAndSavingFillsTheLists) {
  WriteSettings(temp_ / "empty");
  auto w = Open();
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_EQ(w->RootModel->rowCount(), 0);
  EXPECT_EQ(w->SongModel->rowCount(), 0);
  EXPECT_EQ(w->SGList->Grid()->Cell(0, 0), "Наименование");
  EXPECT_EQ(w->SGList->Grid()->RowCount(), 2);

  // With or without the final separator the base folder names the same table.
  w->DEBase->SetText(QString::fromStdString(base_.string() + "/"));
  w->SBSaveSet->click();
  EXPECT_EQ(errors_.size(), 1);
  // The trailing separator makes no difference to the table's path.
  EXPECT_EQ(w->SongTablePath(), (base_ / "BaseSong.db").string());
  EXPECT_EQ(w->SongModel->rowCount(), 6);
  const IniFile ini(ini_);
  // BasePath is saved as typed, separator included. MusicPath is not taken from the base, so it
  // still names the old folder.
  EXPECT_EQ(ini.ReadString("Setting", "BasePath", ""), base_.string() + "/");
  EXPECT_EQ(ini.ReadString("Setting", "MusicPath", ""), (temp_ / "empty" / "Music").string());
}

TEST_F(WindowTest, WithoutASettingsFileUsesTheHomeFoldersAndWritesNothing) {
  // HOME is saved so it can be restored; only the window's construction reads it, so it is put
  // back right after Open.
  const std::optional<std::string> home =
      std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
  setenv("HOME", temp_.path().c_str(), 1);
  ini_ = temp_ / "none.ini";
  auto w = Open();
  if (home) setenv("HOME", home->c_str(), 1);
  EXPECT_EQ(w->DEBase->Text().toStdString(), (temp_ / "Kavolta").string());
  EXPECT_EQ(w->DEMusic->Text().toStdString(), (temp_ / "Kavolta" / "Music").string());
  // Defaults taken from HOME are not written back to a settings file.
  EXPECT_FALSE(fs::exists(ini_));
  // The default base folder has no table, so the usual missing-table error appears.
  EXPECT_EQ(errors_.size(), 1);  // no table in the default base folder
}

TEST_F(WindowTest, AFailedSaveShowsTheWritersErrorAndKeepsTheLists) {
  auto w = Open();
  fs::remove(ini_);
  // A folder where the settings file should be makes the write fail.
  fs::create_directory(ini_);  // a folder where the file should be
  const int before = queries_;
  w->DEBase->SetText(QString::fromStdString((temp_ / "other").string()));
  w->SBSaveSet->click();
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_EQ(errors_[0].toStdString(), "Unable to write to " + ini_.string());
  // No table is opened after the failed save, and the song list is kept, yet BasePath already
  // holds the new text.
  EXPECT_EQ(queries_, before);
  EXPECT_EQ(w->SongModel->rowCount(), 6);
  EXPECT_EQ(w->BasePath(), (temp_ / "other").string());
}

TEST(TabDrawing, CentresTheCaptionAndLiftsTheActiveOne) {
  struct Case {
    QRect tab;
    QSize text;
    bool active;
    QPoint expected;
  };
  // Cases 1 and 2 differ only in activity, which lifts the caption from 7 to 4. In case 3 x is 200
  // + (200-99)/2 = 250. In case 4, (200-205)/2 truncates to -2, so x is 10-2 = 8.
  const Case cases[] = {
      {{0, 0, 200, 26}, {100, 13}, true, {50, 4}},
      {{0, 0, 200, 26}, {100, 13}, false, {50, 7}},
      {{200, 0, 200, 26}, {99, 14}, false, {250, 7}},
      {{10, 0, 200, 26}, {205, 13}, false, {8, 7}},  // wider: half the excess, toward zero
  };
  for (const auto& c : cases) EXPECT_EQ(TabTextOrigin(c.tab, c.text, c.active), c.expected);
}

// The topmost row of `tab` holding a pixel of `text` colour, or -1.
int TopTextRow(const QImage& image, const QRect& tab, QColor text) {
  // Scans rows top to bottom and each row left to right; the first pixel exactly in `text` colour
  // decides.
  for (int y = tab.top(); y <= tab.bottom(); ++y)
    for (int x = tab.left(); x <= tab.right(); ++x)
      if (image.pixelColor(x, y) == text) return y;
  return -1;
}

TEST_F(WindowTest, TabsArePaintedGreyWhenSelectedAndTheirTextSitsHigher) {
  auto w = Open();
  ShowWithExportWidth(*w, 1100);
  QTabBar* bar = w->PC1->tabBar();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bar->tabRect(i).size(), QSize(200, 26));
  const QColor face = w->palette().color(QPalette::Button);

  const QImage before = bar->grab().toImage();
  const QRect settings = bar->tabRect(0), exportTab = bar->tabRect(1);
  // The selected tab's face is grey 128. The sample sits 2 pixels in from the corner, past the
  // border.
  EXPECT_EQ(before.pixelColor(exportTab.topLeft() + QPoint(2, 2)), QColor(128, 128, 128));
  EXPECT_EQ(before.pixelColor(settings.topLeft() + QPoint(2, 2)), face);
  // The inactive caption is black and the active one white, so each search looks for the colour of
  // that state in the same tab rectangle.
  const int inactiveTop = TopTextRow(before, settings, Qt::black);

  w->PC1->setCurrentWidget(w->TabSetts);
  const QImage after = bar->grab().toImage();
  EXPECT_EQ(after.pixelColor(settings.topLeft() + QPoint(2, 2)), QColor(128, 128, 128));
  EXPECT_EQ(after.pixelColor(exportTab.topLeft() + QPoint(2, 2)), face);
  const int activeTop = TopTextRow(after, settings, Qt::white);
  ASSERT_GE(inactiveTop, 0);
  // The active caption sits 3 rows higher, as TabTextOrigin gives.
  EXPECT_EQ(inactiveTop - activeTop, 3);

  QTabBar* importBar = w->PCImport->tabBar();
  for (int i = 0; i < 2; ++i) {
    // Import tabs are 24 high and as wide as their text plus 12 pixels.
    EXPECT_EQ(importBar->tabRect(i).height(), 24);
    EXPECT_EQ(importBar->tabRect(i).width(),
              importBar->fontMetrics().horizontalAdvance(importBar->tabText(i)) + 12);
  }
}

TEST_F(WindowTest, ExportPageLayoutFollowsItsWidth) {
  auto w = Open();
  // The window does not get narrower than its form, so the page is measured wider.
  ShowWithExportWidth(*w, 1100);
  // At 1100 the songs panel is 438 wide on the right; at 1200 it is 478. So 100 more pixels give
  // it 40, split evenly between the two lists, and the export panel takes the rest less a 4-pixel
  // gap.
  EXPECT_EQ(w->PanOrg->width(), 438);
  EXPECT_EQ(w->PanOrg->x(), 1100 - 438);
  EXPECT_EQ(w->LBSong->width(), 219);
  EXPECT_EQ(w->LBRoot->width(), 219);
  EXPECT_EQ(w->SRSong->width(), 211);
  EXPECT_EQ(w->SRRoot->width(), 215);
  EXPECT_EQ(w->SRRoot->x(), w->LBRoot->x());
  EXPECT_EQ(w->RgType->x(), w->LBRoot->x());
  // The view button fills the room left of the type choice, less 14 pixels.
  EXPECT_EQ(w->SBViewList->width(), w->RgType->x() - 10 - 4);
  // The header control and the progress gauge take the view button's place and width.
  EXPECT_EQ(w->HDExp->geometry(), w->SBViewList->geometry());
  EXPECT_EQ(w->GSong->width(), w->SBViewList->width());
  EXPECT_EQ(w->PanExp->width(), 1100 - 438 - 4);

  ShowWithExportWidth(*w, 1200);
  EXPECT_EQ(w->PanOrg->width(), 478);
  EXPECT_EQ(w->LBSong->width(), 239);
  EXPECT_EQ(w->LBRoot->width(), 239);
  EXPECT_EQ(w->PanExp->width(), 1200 - 478 - 4);
}

// Whether `control` lies whole inside each of its ancestors up to its window.
bool Whole(const QWidget* control) {
  // The control's rectangle is mapped into each ancestor in turn, and a control clipped by any of
  // them fails. The walk stops at the window.
  for (const QWidget* a = control->parentWidget(); a; a = a->parentWidget()) {
    if (!a->rect().contains(QRect(control->mapTo(a, QPoint(0, 0)), control->size()))) return false;
    if (a->isWindow()) break;
  }
  return true;
}

TEST_F(WindowTest, DoesNotShrinkBelowTheSizeAtWhichEveryControlIsWhole) {
  auto w = Open();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_EQ(w->minimumSize(), QSize(1015, 634));
  // Picking the second destination shows the destination edit, so it is measured too.
  w->RGDest->Item(1)->click();
  // Both asked sizes are below the minimum, so the window must stay at its minimum size.
  for (const QSize asked : {QSize(800, 600), QSize(500, 350)}) {
    w->resize(asked);
    QApplication::processEvents();
    EXPECT_EQ(w->size(), w->minimumSize());
    const std::pair<QWidget*, std::vector<QWidget*>> pages[] = {
        {w->TabSetts, {w->Memo1, w->Label1, w->DEBase, w->Label2, w->DEMusic, w->SBSaveSet}},
        {w->TabExport,
         {w->SGList, w->RGDest, w->DEExpDest, w->CBCrESR, w->CBExpComm, w->CBExpTMix,
          w->SBRunExport, w->GProc, w->LBSong, w->LBRoot, w->SRSong, w->SRRoot, w->SBViewList,
          w->GSong, w->RgType}}};
    for (const auto& [page, controls] : pages) {
      // Each page is made current and events are processed before its controls are measured.
      w->PC1->setCurrentWidget(page);
      QApplication::processEvents();
      for (QWidget* control : controls)
        EXPECT_TRUE(Whole(control)) << control->objectName().toStdString() << " at "
                                    << asked.width() << "x" << asked.height();
    }
  }
}

TEST_F(WindowTest, EditsBesideTextsLeaveTheTextsWhole) {
  auto w = Open();
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  // The edits keep their right edge and stay wide enough to use.
  const struct {
    QWidget* text;
    FolderEdit* edit;
    int right;
  } cases[] = {{w->Label1, w->DEBase, 689},
               {w->Label2, w->DEMusic, 689},
               {w->RGDest->Item(1), w->DEExpDest, 568},
               {w->RGDest->Item(2), w->DEExpDest, 568}};
  // The third destination shows the edit for both destination cases.
  w->RGDest->Item(2)->click();
  for (const auto& c : cases) {
    // The text at its preferred size, in the edit's parent's coordinates, must not overlap the
    // edit.
    const QRect text(c.text->mapTo(c.edit->parentWidget(), QPoint(0, 0)), c.text->sizeHint());
    EXPECT_FALSE(text.intersects(c.edit->geometry())) << c.text->objectName().toStdString();
    EXPECT_EQ(c.edit->geometry().right(), c.right);
    EXPECT_GE(c.edit->width(), 200);
  }
  for (QCheckBox* box : {w->CBCrESR, w->CBExpComm, w->CBExpTMix}) {
    // Check boxes at their preferred size keep their captions whole.
    EXPECT_EQ(box->size(), box->sizeHint());
    EXPECT_TRUE(Whole(box)) << box->objectName().toStdString();
  }
}

TEST_F(WindowTest, ShowingTheImportPageRebuildsTheTreeKeepingItsFolder) {
  // The folder is made before the window opens, so the tree can show and select it.
  fs::create_directories(base_ / "Music/new");
  auto w = Open();
  // Rows inserted under the invalid parent are the tree's root made anew.
  int builds = 0;  // the root's row made anew
  QObject::connect(w->FTree->model(), &QAbstractItemModel::rowsInserted, w.get(),
                   [&](const QModelIndex& parent) { builds += !parent.isValid(); });
  // The tree stays inactive until the Import page is first shown.
  EXPECT_FALSE(w->FTree->Active());
  w->PC1->setCurrentWidget(w->TabImport);
  ASSERT_TRUE(w->FTree->Active());
  EXPECT_EQ(builds, 1);
  const QString folder = QString::fromStdString((base_ / "Music/new").string());
  ASSERT_NE(w->FTree->SelectPath(folder), nullptr);
  w->PC1->setCurrentWidget(w->TabSetts);
  EXPECT_EQ(builds, 1);  // nothing happens on other pages
  w->PC1->setCurrentWidget(w->TabImport);
  // Each showing of the Import page builds the tree again, yet the selected folder is kept.
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(w->FTree->GetSelectedPath(), folder);
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(WindowTest, RootSearchSelectsFromTheSelectionOnAndQueriesOnlyOnAChange) {
  auto w = Open();
  const int start = queries_;
  // Roots are sorted Джаз, Поп, Рок, so "р" selects row 2 and one query lists its songs.
  w->SRRoot->insert("р");  // as typed
  EXPECT_EQ(w->LBRoot->ItemIndex(), 2);
  EXPECT_EQ(Rows(w->SongModel), (QStringList{"Вега", "Гамма"}));
  EXPECT_EQ(queries_, start + 1);
  w->SRRoot->insert("О");  // "РО" still matches the selected value
  EXPECT_EQ(queries_, start + 1);
  w->SRRoot->setText("п");  // from the selection on, then from the top
  // No root from Рок onwards starts with "п", so the search wraps to Поп at row 1, costing the
  // second query.
  EXPECT_EQ(w->LBRoot->ItemIndex(), 1);
  EXPECT_EQ(Rows(w->SongModel), (QStringList{"Альфа", "Бета"}));
  w->SRRoot->clear();  // the empty text matches the selected value: nothing happens
  EXPECT_EQ(w->LBRoot->ItemIndex(), 1);
  EXPECT_EQ(queries_, start + 2);

  // Another column: nothing selected, every song listed; the empty text takes the first value.
  w->RgType->Item(1)->click();
  EXPECT_EQ(Rows(w->RootModel), (QStringList{"Ария", "Браво"}));
  EXPECT_TRUE(w->LBRoot->selectionModel()->selectedIndexes().isEmpty());
  EXPECT_EQ(w->SongModel->rowCount(), 6);
  w->SRRoot->setText("я");  // nothing begins with it
  EXPECT_TRUE(w->LBRoot->selectionModel()->selectedIndexes().isEmpty());
  w->SRRoot->clear();
  EXPECT_EQ(w->LBRoot->ItemIndex(), 0);
  // The empty text selects the first artist, Ария, whose songs are Альфа, Вега and Дельта.
  EXPECT_EQ(Rows(w->SongModel), (QStringList{"Альфа", "Вега", "Дельта"}));
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(WindowTest, SongSearchReplacesAMultipleSelection) {
  auto w = Open();
  const int start = queries_;
  SelectSongs(*w, {0, 1, 2});
  // "гам" matches Гамма at row 3, and the three-row selection is replaced by that row alone.
  w->SRSong->setText("гам");
  EXPECT_EQ(w->LBSong->ItemIndex(), 3);
  const QModelIndexList chosen = w->LBSong->selectionModel()->selectedIndexes();
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen[0].row(), 3);
  // Searching songs selects within the loaded list and opens no table.
  EXPECT_EQ(queries_, start);
}

TEST_F(WindowTest, ListedSongsAreYellowOliveWhenSelectedOthersNavyWhenSelected) {
  auto w = Open();
  ShowWithExportWidth(*w, 1100);
  // Rows 0 and 1 go into the export list; then rows 1 and 2 are selected.
  SelectSongs(*w, {0, 1});
  w->SBViewListClick(w->SBViewList);
  SelectSongs(*w, {1, 2});
  const QImage image = w->LBSong->viewport()->grab().toImage();
  auto colourOf = [&](int row) {
    const QRect r = w->LBSong->visualRect(w->SongModel->index(row));
    EXPECT_EQ(r.height(), 13);
    // One pixel, 3 in from the row's right edge at its middle height, stands for the row's colour.
    return image.pixelColor(r.right() - 3, r.center().y());
  };
  // Yellow means listed, olive listed and selected, navy selected only; row 3 shows the plain base
  // colour.
  EXPECT_EQ(colourOf(0), QColor(255, 255, 0));
  EXPECT_EQ(colourOf(1), QColor(128, 128, 0));
  EXPECT_EQ(colourOf(2), QColor(0, 0, 128));
  EXPECT_EQ(colourOf(3), w->LBSong->palette().color(QPalette::Base));
}

TEST_F(WindowTest, AddingTwiceDeletingARangeAndOtherKeys) {
  auto w = Open();
  SelectSongs(*w, {0, 1, 2, 3, 4, 5});
  w->SBViewList->click();
  // Adding the same six songs a second time leaves six entries: nothing already listed is added
  // again.
  w->LBSong->DblClick();  // the double click adds the same way
  EXPECT_EQ(w->ExportItems.size(), 6u);
  EXPECT_TRUE(w->SBViewList->isEnabled());
  EXPECT_TRUE(w->GSong->isHidden());
  EXPECT_EQ(w->GSong->value(), 0);
  StringGridModel* grid = w->SGList->Grid();
  // The grid holds the header row plus one row per entry; Cell takes the column first, then the
  // row.
  ASSERT_EQ(grid->RowCount(), 7);
  EXPECT_EQ(grid->Cell(0, 1), "Альфа");
  EXPECT_EQ(grid->Cell(1, 1), "Ария");
  EXPECT_EQ(grid->Cell(2, 1), "\\POP\\ALFA.MP3");

  // Grid rows 3 to 5 are entries 2, 3 and 4.
  w->SGList->selectionModel()->select(QItemSelection(grid->index(2, 0), grid->index(4, 2)),
                                      QItemSelectionModel::ClearAndSelect);
  QTest::keyClick(w->SGList, Qt::Key_Delete);
  EXPECT_EQ(ListedPaths(*w),
            (std::vector<std::string>{"\\POP\\ALFA.MP3", "\\POP\\BETA.MP3", "\\JAZZ\\ZHUK.MP3"}));
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(grid->Cell(0, 3), "Жук");

  // Any other key rewrites the grid from the list.
  grid->SetCell(0, 1, "changed");
  // A direct edit of a cell is undone by any other key, and the list itself stays as it was.
  QTest::keyClick(w->SGList, Qt::Key_A);
  EXPECT_EQ(grid->Cell(0, 1), "Альфа");
  EXPECT_EQ(w->ExportItems.size(), 3u);

  // Everything deleted, then Delete on the blank row of the empty list.
  w->SGList->selectAll();
  QTest::keyClick(w->SGList, Qt::Key_Delete);
  EXPECT_TRUE(w->ExportItems.empty());
  // The blank row left by an empty list is not selected.
  EXPECT_FALSE(w->SGList->selectionModel()->hasSelection());  // the blank row is not highlighted
  w->SGList->selectionModel()->setCurrentIndex(grid->index(0, 0),
                                               QItemSelectionModel::ClearAndSelect);
  QTest::keyClick(w->SGList, Qt::Key_Delete);
  // Delete on the blank row removes nothing, and the grid stays at the header and blank row.
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(grid->Cell(0, 1), "");
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(WindowTest, SongColoursOnScreenFollowTheExportListAtOnce) {
  auto w = Open();
  ShowWithExportWidth(*w, 1100);
  w->LBSong->selectionModel()->clearSelection();
  // What the screen shows of row `row`, after pending paints (not a fresh drawing).
  auto shown = [&](int row) {
    QApplication::processEvents();
    const QRect r = w->LBSong->visualRect(w->SongModel->index(row));
    const QPoint at = w->LBSong->viewport()->mapTo(w.get(), QPoint(r.right() - 3, r.center().y()));
    return w->screen()->grabWindow(w->winId(), at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
  };
  const QColor yellow(255, 255, 0), plain = w->LBSong->palette().color(QPalette::Base);
  ASSERT_EQ(shown(0), plain);

  SelectSongs(*w, {0});
  w->LBSong->DblClick();
  w->LBSong->selectionModel()->clearSelection();
  // The change shows at once: the added song turns yellow without any other refresh.
  EXPECT_EQ(shown(0), yellow);
  w->SGList->setFocus();
  w->SGList->selectRow(0);
  QTest::keyClick(w->SGList, Qt::Key_Delete);
  EXPECT_TRUE(w->ExportItems.empty());
  // Deleting the entry from the grid puts the song's plain colour back on screen.
  EXPECT_EQ(shown(0), plain);
}

TEST_F(WindowTest, AUnreadableBaseEmptiesTheSongListsAndKeepsTheExportList) {
  auto w = Open();
  SelectSongs(*w, {0, 1});
  w->SBViewListClick(w->SBViewList);
  // Selecting the second root, Поп, narrows the songs to its two.
  w->LBRoot->SelectAlone(1);
  w->LBRootClick(w->LBRoot);
  ASSERT_EQ(w->SongModel->rowCount(), 2);

  fs::create_directory(temp_ / "no-table");
  w->DEBase->SetText(QString::fromStdString((temp_ / "no-table").string()));
  // A base without a table gives one error and empty root and song lists, while the export list
  // keeps its two songs.
  w->SBSaveSet->click();
  ASSERT_EQ(errors_.size(), 1);
  EXPECT_EQ(w->RootModel->rowCount(), 0);
  EXPECT_EQ(w->SongModel->rowCount(), 0);
  EXPECT_TRUE(w->SongItems().empty());
  EXPECT_EQ(ListedPaths(*w), (std::vector<std::string>{"\\POP\\ALFA.MP3", "\\POP\\BETA.MP3"}));
  EXPECT_EQ(w->SGList->Grid()->RowCount(), 3);

  // Back to the base with the table: the lists fill again.
  w->DEBase->SetText(QString::fromStdString(base_.string()));
  w->SBSaveSet->click();
  // Returning to the real base adds no error and fills the song list again.
  EXPECT_EQ(errors_.size(), 1);
  EXPECT_EQ(w->SongModel->rowCount(), 6);
}

// Whether `text` is Russian: Cyrillic letters and no Latin ones.
bool Russian(const QString& text) {
  // Any Latin letter fails the text. Digits and punctuation are allowed, but at least one Cyrillic
  // letter is needed.
  bool cyrillic = false;
  for (const QChar c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
    cyrillic = cyrillic || c.script() == QChar::Script_Cyrillic;
  }
  return cyrillic;
}

// Runs `open`, which shows a modal dialog, and hands the dialog to `inspect`, which closes it.
template <typename Dialog>
void InspectModal(const std::function<void()>& open, const std::function<void(Dialog*)>& inspect) {
  bool seen = false;
  // The zero timer fires only once open's modal loop processes events, so the active modal widget
  // is the dialog. A failed ASSERT returns only from this lambda.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen = true;
    inspect(dialog);
  });
  // Returns only after inspect has closed the dialog; `seen` shows the timer actually ran inside
  // it.
  open();
  EXPECT_TRUE(seen);
}

TEST_F(WindowTest, DialogsSpeakRussian) {
  // Toolkit translations are loaded before the window is built, so its dialogs are made with
  // Russian labels.
  ASSERT_TRUE(LoadToolkitTranslations(*QCoreApplication::instance()));
  auto w = Open();

  // The save dialog and its overwrite question.
  QFileDialog* save = w->SaveD;
  EXPECT_EQ(save->windowTitle(), "Создание файла обмена");
  // The '&' accelerator marks are removed before checking each label.
  for (auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType,
                     QFileDialog::Accept, QFileDialog::Reject})
    EXPECT_TRUE(Russian(save->labelText(label).remove('&')))
        << save->labelText(label).toStdString();
  const fs::path existing = temp_.Write("old.ESR", "old");
  save->setDirectory(QString::fromStdString(temp_.path().string()));
  save->show();
  save->selectFile(QString::fromStdString(existing.string()));
  // Accepting an existing file asks before overwriting it. Answering No keeps the dialog open and
  // the file unchanged.
  InspectModal<QMessageBox>([&] { QMetaObject::invokeMethod(save, "accept"); },
                            [](QMessageBox* question) {
                              EXPECT_TRUE(question->text().contains("old.ESR"));
                              EXPECT_TRUE(Russian(QString(question->text()).remove("old.ESR")))
                                  << question->text().toStdString();
                              const QList<QAbstractButton*> buttons = question->buttons();
                              ASSERT_EQ(buttons.size(), 2);
                              for (QAbstractButton* b : buttons)
                                EXPECT_TRUE(Russian(b->text().remove('&')))
                                    << b->text().toStdString();
                              question->button(QMessageBox::No)->click();
                            });
  EXPECT_TRUE(save->isVisible());  // not replaced without a Yes
  save->reject();
  EXPECT_EQ(test::ReadAll(existing), "old");

  // Each folder browser has its own Russian title.
  const std::pair<FolderEdit*, QString> browsers[] = {{w->DEBase, "Выбор папки базы данных"},
                                                      {w->DEMusic, "Выбор папки с музыкой"},
                                                      {w->DEExpDest, "Выбор папки назначения"}};
  for (const auto& [edit, title] : browsers) {
    // Each folder edit's browse button opens a modal folder dialog, checked and rejected in turn.
    InspectModal<QFileDialog>(
        [&] { edit->BrowseButton()->click(); },
        [&](QFileDialog* dialog) {
          EXPECT_EQ(dialog->windowTitle(), title);
          EXPECT_TRUE(Russian(dialog->labelText(QFileDialog::Reject).remove('&')));
          dialog->reject();
        });
  }
}

TEST_F(WindowTest, ADropFromTheSongListAddsAllSelectedSongsInListOrder) {
  auto w = Open();
  SelectSongs(*w, {4, 1});
  // Only the song list is accepted as a drag source; another grid or no source is refused.
  EXPECT_TRUE(w->SGListDragOver(w->LBSong));
  EXPECT_FALSE(w->SGListDragOver(w->SGESR));
  EXPECT_FALSE(w->SGListDragOver(nullptr));
  // A drop with no source adds nothing.
  w->SGListDragDrop(nullptr);
  EXPECT_TRUE(w->ExportItems.empty());
  w->SGListDragDrop(w->LBSong);
  // Rows 4 and 1 were selected in that order, yet the drop adds them in list order, row 1 first.
  EXPECT_EQ(ListedPaths(*w), (std::vector<std::string>{"\\POP\\BETA.MP3", "\\JAZZ\\DELTA.MP3"}));
  EXPECT_EQ(w->SGList->Grid()->RowCount(), 3);
}

}  // namespace
}  // namespace kvx::app
