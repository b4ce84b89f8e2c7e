#pragma once
// The program's one window: three pages (settings, export, import) and the handlers of their
// controls. Each handler gathers what the controls hold and calls the core; every handler runs
// inside Guard, which shows an error's text and leaves the window usable.
//
// Handlers of other runs live in files of their own:
//   app/export_handlers.cpp  SBRunExportClick, RGDestClick (the export run)
//   app/import_handlers.cpp  SBImportERSClick, SBImportMP3Click, FTreeChange (the imports)
// Their bindings to the controls are made here; those files only define the methods.

#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "base/song_data.h"
#include "dock_panel.h"
#include "drawn_tabs.h"
#include "export/export_list.h"
#include "export/export_run.h"
#include "export/song_browser.h"
#include "folder_edit.h"
#include "folder_tree.h"
#include "gauge.h"
#include "gradient_label.h"
#include "grid_listing.h"
#include "list_box.h"
#include "radio_group.h"
#include "settings.h"
#include "string_grid.h"
#include "text_list_model.h"
#include "window_front_end.h"

namespace kvx::app {

struct FrmExchOptions {
  // The settings file (normally beside the program).
  std::filesystem::path settingsFile;
  // Opens the song table; OpenSongTable unless a test counts the queries.
  SongTableOpener openTable;
  // Shows an error's text; a message box unless a test records it.
  std::function<void(const QString&)> showError;
  // Shows a run's closing message; a message box unless a test records it.
  std::function<void(const QString&)> showInfo;
  // The folder tree's folders; the home folder and the mounted volumes unless a test fakes them.
  std::function<std::unique_ptr<FolderSource>()> folderSource;
};

class TFrmExch : public QWidget {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate.
  explicit TFrmExch(FrmExchOptions options, QWidget* parent = nullptr);

  // Runs `handler`; an exception's text goes to the error box and the rest is skipped.
  template <typename F>
  void Guard(F&& handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      ShowError(e.what());
    }
  }
  void ShowError(const char* message);
  void ShowInfo(const std::string& message);
  // Every control that could start another run or change a run's inputs.
  std::vector<QWidget*> RunControls();
  // Runs `run` with `controls` locked; its errors are shown while they are still locked, so that
  // every message box of a run finds the run's controls the same way.
  template <typename F>
  void GuardLocked(const std::vector<QWidget*>& controls, F&& run) {
    ControlsLock lock(controls);
    Guard(std::forward<F>(run));
  }

  // Program start and the pages.
  void FormCreate();
  void PC1Change(QObject* Sender);
  void PC1DrawTab(QPainter& painter, int TabIndex, const QRect& Rect, bool Active);
  void PCImportDrawTab(QPainter& painter, int TabIndex, const QRect& Rect, bool Active);
  void TabExportResize(QObject* Sender);

  // Settings.
  void ReadIni();
  void WriteIni();
  void SBSaveSetClick(QObject* Sender);

  // Song browser.
  void RgTypeClick(QObject* Sender);
  void ShowRoot();
  void ShowSong();
  void LBRootClick(QObject* Sender);
  void SRRootChange(QObject* Sender);
  void SRSongChange(QObject* Sender);
  bool SearchString(ListBox* List, const std::string& Text);
  void LBSongDrawItem(QPainter& painter, int Index, const QRect& Rect, bool Selected, bool Focused);
  void LBSongMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, QPoint At);

  // Export list.
  void ShowList();
  void InsertInList(const TSongItem& Item);
  void DeleteFromList(std::int32_t Index);
  void SBViewListClick(QObject* Sender);
  void SGListKeyDown(int Key, Qt::KeyboardModifiers Shift);
  bool SGListDragOver(QObject* Source);
  void SGListDragDrop(QObject* Source);

  // Export run (app/export_handlers.cpp).
  void SBRunExportClick(QObject* Sender);
  void RGDestClick(QObject* Sender);

  // Imports (app/import_handlers.cpp).
  void SBImportERSClick(QObject* Sender);
  void SBImportMP3Click(QObject* Sender);
  void FTreeChange(QObject* Sender);
  // Lists the folder's files of the extension into the grid (in the background).
  void CreateFileList(StringGrid* Grid, const std::string& Extension, const QString& Folder);
  // A listing of the import grids is still running.
  bool ListingBusy() const { return esrListing_->Busy() || mp3Listing_->Busy(); }

  // What the window keeps for the whole run.
  const std::string& BasePath() const { return settings_.BasePath(); }
  const std::string& MusicPath() const { return settings_.MusicPath(); }
  const std::string& SongTablePath() const { return browser_.SongTablePath(); }
  RootField RootFieldValue() const { return browser_.Field(); }
  const std::vector<TSongItem>& SongItems() const { return browser_.SongItems(); }
  ExportList ExportItems;
  bool SearchBusy = false;
  SongTableOpener OpenTable;

  // The controls, named as the tests and the other handlers find them.
  DrawnTabWidget* PC1;
  DockPanel *TabSetts, *TabExport, *TabImport;
  // Settings page.
  DockPanel* Panel5;
  QPlainTextEdit* Memo1;
  QGroupBox* GroupBox1;
  QLabel *Label1, *Label2;
  FolderEdit *DEBase, *DEMusic;
  QToolButton* SBSaveSet;
  GradientLabel* APHeadLabel5;
  // Export page.
  DockPanel *PanExp, *Panel3, *PanOrg, *Panel4;
  StringGrid* SGList;
  RadioGroup* RGDest;
  FolderEdit* DEExpDest;
  QGroupBox* GroupBox3;
  QCheckBox *CBCrESR, *CBExpComm, *CBExpTMix;
  QToolButton* SBRunExport;
  GradientLabel* APHeadLabel2;
  Gauge* GProc;
  ListBox *LBSong, *LBRoot;
  TextListModel *SongModel, *RootModel;
  QLineEdit *SRSong, *SRRoot;
  QToolButton* SBViewList;
  GradientLabel* HDExp;
  Gauge* GSong;
  RadioGroup* RgType;
  // Import page.
  TFolderTree* FTree;
  DrawnTabWidget* PCImport;
  DockPanel *TabSheet1, *TabSheet2;
  StringGrid *SGESR, *SGMp3;
  QGroupBox *GroupBox2, *GroupBox4;
  RadioGroup *RGErsMove, *RGEsrExists, *RgMP3Move, *RGMP3Exists;
  QToolButton *SBImportERS, *SBImportMP3;
  GradientLabel *APHeadLabel6, *APHeadLabel7;
  Gauge *GERS, *GMP3;
  // The save dialog of the export run.
  QFileDialog* SaveD;

 private:
  void BuildSettingsPage();
  void BuildExportPage();
  void BuildImportPage();
  void BindHandlers();
  // Gives labels and captions the room their text needs in the current font: edits placed
  // beside them move right, keeping their right edge.
  void FitTexts();
  // The folder the grids show changed on disk: both grids are listed again.
  void RelistImportFolder();
  void DrawPageTab(QTabWidget* pages, QPainter& painter, int index, const QRect& rect, bool active);

  Settings settings_;
  SongBrowser browser_;
  // Why each song that the last export left in the list stayed, by path; forgotten when the list
  // changes.
  std::map<std::string, StayReason, std::less<>> stayReasons_;
  std::function<void(const QString&)> showError_;
  std::function<void(const QString&)> showInfo_;
  std::function<std::unique_ptr<FolderSource>()> folderSource_;
  GridListing *esrListing_ = nullptr, *mp3Listing_ = nullptr;
  // The folder the grids show: files made, removed or renamed there are listed again.
  QFileSystemWatcher* listedFolder_ = nullptr;
  QTimer* relist_ = nullptr;
};

}  // namespace kvx::app
