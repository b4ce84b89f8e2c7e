/*
 * Builds the main window's three pages inside a scroll area, binds each control's signal to its
 * handler through Guard, and keeps the export page's proportional layout and the drawn page tabs.
 * The constructor sets the order: pages first, then text fitting and the minimum size, then the
 * save dialog, the starting pages and the bindings, and last FormCreate. Errors and closing
 * messages go to the options' callbacks when given and to message boxes otherwise.
 */
#include "frm_exch.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "app_font.h"
#include "app_icon.h"
#include "base/song_table.h"
#include "qt_text.h"

namespace kvx::app {

// Without an opener in the options, OpenSongTable is used. The browser reaches the table only
// through OpenTable when it calls, so it uses whichever opener ended up there.
TFrmExch::TFrmExch(FrmExchOptions options, QWidget* parent)
    : QWidget(parent),
      OpenTable(options.openTable ? std::move(options.openTable) : SongTableOpener(OpenSongTable)),
      settings_(std::move(options.settingsFile)),
      browser_([this](const std::filesystem::path& table) { return OpenTable(table); }),
      showError_(std::move(options.showError)),
      showInfo_(std::move(options.showInfo)),
      folderSource_(std::move(options.folderSource)) {
  setObjectName("FrmExch");
  setWindowTitle("Обмен файлами и базами");
  setWindowIcon(ProgramIcon());
  setFont(FormFont(8));
  resize(1015, 634);  // a 1023 x 661 window without its frame

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // A window manager that does not keep the minimum size gets scroll bars, not cut controls.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  layout->addWidget(scroll);
  PC1 = new DrawnTabWidget(new DrawnTabBar(QSize(200, 26), 26), scroll);
  PC1->setObjectName("PC1");
  scroll->setWidget(PC1);
  TabSetts = new DockPanel(PC1);
  TabSetts->setObjectName("TabSetts");
  TabExport = new DockPanel(PC1);
  TabExport->setObjectName("TabExport");
  TabImport = new DockPanel(PC1);
  TabImport->setObjectName("TabImport");
  PC1->addTab(TabSetts, "Настройки");
  PC1->addTab(TabExport, "Экспорт (запись данных в файлы)");
  PC1->addTab(TabImport, "Импорт (чтение из файлов)");
  // FitTexts measures controls on the settings and export pages, so it runs only after every page
  // is built.
  BuildSettingsPage();
  BuildExportPage();
  BuildImportPage();
  FitTexts();
  // The form's own size is the smallest at which every control is whole and usable.
  setMinimumSize(size());
  PC1->setMinimumSize(size());

  SaveD = new QFileDialog(this, "Создание файла обмена");
  SaveD->setObjectName("SaveD");
  SaveD->setAcceptMode(QFileDialog::AcceptSave);
  SaveD->setFileMode(QFileDialog::AnyFile);
  SaveD->setDefaultSuffix("ESR");
  SaveD->setNameFilter("Exchange Songs Record (*.ESR)");
  SaveD->setSizeGripEnabled(true);
  // The toolkit's own dialog speaks the program's language; a desktop's may not.
  SaveD->setOption(QFileDialog::DontUseNativeDialog);

  // The page changes before BindHandlers connects currentChanged, so this switch runs no
  // PC1Change; FormCreate calls it itself.
  PC1->setCurrentWidget(TabExport);
  PCImport->setCurrentIndex(0);
  // The bindings need the watcher and relist timer made in BuildImportPage. FormCreate runs under
  // Guard, so a failure there shows its text and the window still opens.
  BindHandlers();
  Guard([this] { FormCreate(); });
}

void TFrmExch::ShowError(const char* message) {
  const QString text = QString::fromUtf8(message);
  if (showError_) {
    showError_(text);
    return;
  }
  QMessageBox::critical(this, QCoreApplication::applicationName(), text);
}

void TFrmExch::ShowInfo(const std::string& message) {
  const QString text = FromUtf8(message);
  if (showInfo_) {
    showInfo_(text);
    return;
  }
  QMessageBox::information(this, QCoreApplication::applicationName(), text);
}

// Besides the run buttons and the inputs of both pages, the page tab bar is listed, so locking
// these also takes page switching out of reach.
std::vector<QWidget*> TFrmExch::RunControls() {
  return std::vector<QWidget*>({SBRunExport, SBImportERS, SBImportMP3, SGList, SBViewList, LBSong,
                                RGDest, DEExpDest, GroupBox3, FTree, SGESR, SGMp3, RGErsMove,
                                RGEsrExists, RgMP3Move, RGMP3Exists, GroupBox1, PC1->tabBar()});
}

void TFrmExch::BindHandlers() {
  // guarded turns a no-argument handler into a slot that ignores whatever arguments the signal
  // carries and runs the handler inside Guard.
  auto guarded = [this](auto handler) { return [this, handler](auto&&...) { Guard(handler); }; };
  connect(PC1, &QTabWidget::currentChanged, this, guarded([this] { PC1Change(PC1); }));
  PC1->Bar()->SetPainter(
      [this](QPainter& p, int i, const QRect& r, bool active) { PC1DrawTab(p, i, r, active); });
  PCImport->Bar()->SetPainter([this](QPainter& p, int i, const QRect& r, bool active) {
    PCImportDrawTab(p, i, r, active);
  });
  connect(TabExport, &DockPanel::Resized, this, guarded([this] { TabExportResize(TabExport); }));

  connect(SBSaveSet, &QToolButton::clicked, this, guarded([this] { SBSaveSetClick(SBSaveSet); }));

  connect(RgType, &RadioGroup::Click, this, guarded([this] { RgTypeClick(RgType); }));
  connect(LBRoot, &ListBox::Click, this, guarded([this] { LBRootClick(LBRoot); }));
  connect(SRRoot, &QLineEdit::textChanged, this, guarded([this] { SRRootChange(SRRoot); }));
  connect(SRSong, &QLineEdit::textChanged, this, guarded([this] { SRSongChange(SRSong); }));
  LBSong->Delegate()->SetPainter(
      [this](QPainter& p, int index, const QRect& r, bool selected, bool focused) {
        LBSongDrawItem(p, index, r, selected, focused);
      });
  connect(LBSong, &ListBox::DblClick, this, guarded([this] { SBViewListClick(LBSong); }));
  // Handlers that need the signal's arguments call Guard themselves; capturing by reference is
  // enough because Guard runs before the slot returns.
  connect(LBSong, &ListBox::MouseDown, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint at) {
            Guard([&] { LBSongMouseDown(button, shift, at); });
          });

  connect(SBViewList, &QToolButton::clicked, this,
          guarded([this] { SBViewListClick(SBViewList); }));
  connect(SGList, &StringGrid::KeyDown, this, [this](int key, Qt::KeyboardModifiers shift) {
    Guard([&] { SGListKeyDown(key, shift); });
  });
  // The drag check answers directly with a boolean; only the drop runs under Guard.
  SGList->accepts = [this](QObject* source) { return SGListDragOver(source); };
  SGList->dropped = [this](QObject* source) { Guard([&] { SGListDragDrop(source); }); };

  connect(RGDest, &RadioGroup::Click, this, guarded([this] { RGDestClick(RGDest); }));
  connect(SBRunExport, &QToolButton::clicked, this,
          guarded([this] { SBRunExportClick(SBRunExport); }));
  connect(SBImportERS, &QToolButton::clicked, this,
          guarded([this] { SBImportERSClick(SBImportERS); }));
  connect(SBImportMP3, &QToolButton::clicked, this,
          guarded([this] { SBImportMP3Click(SBImportMP3); }));
  connect(FTree, &TFolderTree::Change, this, guarded([this] { FTreeChange(FTree); }));
  // Each directory change restarts the single-shot relist timer, so a burst of changes gives one
  // relisting after 100 ms without further changes; the path the signal carries is dropped.
  connect(listedFolder_, &QFileSystemWatcher::directoryChanged, relist_,
          qOverload<>(&QTimer::start));
  connect(relist_, &QTimer::timeout, this, guarded([this] { RelistImportFolder(); }));
}

void TFrmExch::FormCreate() {
  // Header captions of the export list's three columns, in row 0.
  SGList->Grid()->SetCell(0, 0, "Наименование");
  SGList->Grid()->SetCell(1, 0, "Исполнитель");
  SGList->Grid()->SetCell(2, 0, "Относительный путь к файлу");
  PC1Change(PC1);
  ReadIni();
  // The edits are filled after ReadIni from the settings' paths, and each folder dialog starts in
  // the folder its edit shows.
  for (FolderEdit* edit : {DEBase, DEMusic}) {
    edit->SetText(FromUtf8(edit == DEBase ? BasePath() : MusicPath()));
    edit->SetInitialDir(edit->Text());
  }
  ExportItems.Clear();
  RgTypeClick(RgType);
  ShowList();
  TabExportResize(TabExport);
}

void TFrmExch::PC1Change(QObject*) {
  if (PC1->currentWidget() != TabImport) return;
  // The selection is read before the tree is switched off and on, and put back afterwards only if
  // there was one, so returning to the page keeps the chosen folder.
  const QString selected = FTree->GetSelectedPath();
  FTree->SetActive(false);
  FTree->SetActive(true);
  if (!selected.isEmpty()) FTree->SelectPath(selected);
}

void TFrmExch::DrawPageTab(QTabWidget* pages, QPainter& painter, int index, const QRect& rect,
                           bool active) {
  const QColor background = active ? QColor(128, 128, 128) : palette().color(QPalette::Button);
  const QColor text = active ? QColor(Qt::white) : QColor(Qt::black);
  const QString caption = pages->tabText(index);
  const QFontMetrics metrics(pages->tabBar()->font());
  // TabTextOrigin gives the text's top-left from its measured width and height; drawText wants the
  // baseline, so the ascent is added.
  const QPoint at =
      TabTextOrigin(rect, {metrics.horizontalAdvance(caption), metrics.height()}, active);
  painter.fillRect(rect, background);
  painter.setPen(text);
  painter.setFont(pages->tabBar()->font());
  painter.drawText(at.x(), at.y() + metrics.ascent(), caption);
}

void TFrmExch::PC1DrawTab(QPainter& painter, int TabIndex, const QRect& Rect, bool Active) {
  DrawPageTab(PC1, painter, TabIndex, Rect, Active);
}

void TFrmExch::PCImportDrawTab(QPainter& painter, int TabIndex, const QRect& Rect, bool Active) {
  DrawPageTab(PCImport, painter, TabIndex, Rect, Active);
}

void TFrmExch::TabExportResize(QObject*) {
  // The organizer panel takes 40% of the page width less 2 and the export panel the rest less 4:
  // for W = 1000 that is 398 (trunc(400) − 2) and 598, with each list box 199, when the dock keeps
  // the set width.
  const int W = TabExport->width();
  PanOrg->resize(static_cast<int>(std::trunc(W * 0.4)) - 2, PanOrg->height());
  TabExport->Realign();
  const int half = PanOrg->width() / 2;
  LBSong->resize(half, LBSong->height());
  LBRoot->resize(half, LBRoot->height());
  PanOrg->Realign();
  SRSong->resize(LBSong->width() - 8, SRSong->height());
  SRRoot->resize(LBRoot->width() - 4, SRRoot->height());
  SRRoot->move(LBRoot->x(), SRRoot->y());
  RgType->move(SRRoot->x(), RgType->y());
  // The view button runs from its own left edge to 4 pixels short of the radio group; the header
  // label and gauge copy its width.
  SBViewList->resize(RgType->x() - SBViewList->x() - 4, SBViewList->height());
  HDExp->resize(SBViewList->width(), HDExp->height());
  GSong->resize(SBViewList->width(), GSong->height());
  PanExp->resize(W - PanOrg->width() - 4, PanExp->height());
  TabExport->Realign();
}

}  // namespace kvx::app
