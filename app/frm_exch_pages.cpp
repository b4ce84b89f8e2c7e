// The window's pages and controls: captions, items, places and starting values.

#include <QGroupBox>
#include <QLayout>
#include <QStyle>
#include <QTextOption>
#include <algorithm>
#include <initializer_list>

#include "app_font.h"
#include "folders/system_folder_source.h"
#include "frm_exch.h"
#include "memo_text.h"
#include "speed_button.h"

namespace kvx::app {
namespace {

// Sets the object name that tests and handlers find controls by, and returns the widget so
// creating and naming fit one expression.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Labels and check boxes are placed by their top-left only; adjustSize gives them the size their
// text needs in the font they inherit.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QPoint at) {
  auto* label = Named(new QLabel(text, parent), name);
  label->move(at);
  label->adjustSize();
  return label;
}

FolderEdit* MakeFolderEdit(QWidget* parent, const char* name, const QRect& place,
                           const QString& dialogTitle) {
  // Folder edits get their full rectangle; FitTexts may later narrow them from the left.
  auto* edit = Named(new FolderEdit(parent, dialogTitle), name);
  edit->setGeometry(place);
  return edit;
}

// The folder edits' places on the form; FitTexts moves them right of longer texts.
const QRect kDEBasePlace(90, 20, 600, 21);
const QRect kDEMusicPlace(90, 52, 600, 21);
const QRect kDEExpDestPlace(222, 52, 347, 21);

// Places `edit` at `place`, or right of `textRight` (in the parent's coordinates) with a small gap
// when the text reaches into that place, keeping the right edge.
void PlaceClearOf(QWidget* edit, const QRect& place, int textRight) {
  constexpr int kGap = 6;
  // With place (90, 20, 600, 21), right() is 689: text ending at 100 gives left 106 and width 584,
  // while text ending at 50 keeps left 90 and width 600.
  const int left = std::max(place.left(), textRight + kGap);
  // QRect::right() is left plus width minus one, hence the + 1 that keeps the right edge where it
  // was.
  edit->setGeometry(left, place.top(), place.right() + 1 - left, place.height());
}

// Where the text of `widget` ends, in `in`'s coordinates: a layout may have made the widget
// wider than its text.
int TextRight(const QWidget* widget, const QWidget* in) {
  // mapTo needs `in` to be an ancestor of the widget; a label at x 8 whose size hint is 75 wide
  // ends at 83 in its parent.
  return widget->mapTo(in, QPoint(widget->sizeHint().width(), 0)).x();
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& text, QPoint at) {
  auto* box = Named(new QCheckBox(text, parent), name);
  box->move(at);
  box->adjustSize();
  return box;
}

// Both import sheets share these radio items; only the group captions differ.
const QStringList kMoveItems = {"Копировать в папку с музыкой", "Перенести в папку с музыкой"};
const QStringList kExistsItems = {"Оставлять старые файлы. Данные не обновлять",
                                  "Обновить только данные", "Заменить файл и обновить данные"};

}  // namespace

void TFrmExch::BuildSettingsPage() {
  Panel5 =
      Named(new DockPanel(TabSetts, DockPanel::Bevel::None, DockPanel::Bevel::Lowered), "Panel5");
  // Panel5 fills the whole settings page; the memo and the settings group sit on it at fixed
  // places.
  TabSetts->SetDock(Panel5, Dock::Client);

  Memo1 = Named(new QPlainTextEdit(Panel5), "Memo1");
  Memo1->setGeometry(88, 4, 841, 441);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setWordWrapMode(QTextOption::NoWrap);
  Memo1->setFont(FormFont(9, true));
  // The memo's base takes the window's button colour, so the read-only text reads as part of the
  // panel rather than as an input.
  QPalette face = Memo1->palette();
  face.setColor(QPalette::Base, palette().color(QPalette::Button));
  Memo1->setPalette(face);
  QStringList lines;
  // The lines are joined with newlines and shown unwrapped, so each keeps its own row.
  for (const char* line : kMemoLines) lines << QString::fromUtf8(line);
  Memo1->setPlainText(lines.join('\n'));

  GroupBox1 = Named(new QGroupBox("Настройки", Panel5), "GroupBox1");
  GroupBox1->setGeometry(140, 452, 745, 145);
  GroupBox1->setFont(FormFont(8, true));
  Label1 = MakeLabel(GroupBox1, "Label1", "Базы данных", {8, 22});
  DEBase = MakeFolderEdit(GroupBox1, "DEBase", kDEBasePlace, "Выбор папки базы данных");
  Label2 = MakeLabel(GroupBox1, "Label2", "Путь к музыке", {8, 54});
  DEMusic = MakeFolderEdit(GroupBox1, "DEMusic", kDEMusicPlace, "Выбор папки с музыкой");
  // MakeSpeedButton returns a button and a label, both kept as members.
  auto save =
      MakeSpeedButton(GroupBox1, "SBSaveSet", "APHeadLabel5", "Сохранить настройки",
                      {180, 80, 397, 49}, style()->standardIcon(QStyle::SP_DialogSaveButton), true);
  SBSaveSet = save.button;
  APHeadLabel5 = save.label;
}

void TFrmExch::BuildExportPage() {
  PanExp = Named(new DockPanel(TabExport, DockPanel::Bevel::Lowered), "PanExp");
  PanExp->resize(593, PanExp->height());
  // Docking order matters: the export panel docks left before the organizer docks right, and in
  // each panel the bottom strip is docked before the client part takes what remains.
  TabExport->SetDock(PanExp, Dock::Left);

  Panel3 =
      Named(new DockPanel(PanExp, DockPanel::Bevel::Raised, DockPanel::Bevel::Lowered), "Panel3");
  Panel3->resize(Panel3->width(), 223);
  PanExp->SetDock(Panel3, Dock::Bottom);
  SGList = Named(new StringGrid(PanExp, {171, 194, 219}, 16, true, true), "SGList");
  // The cursor is set on the viewport too, since in a scroll area the viewport is the widget under
  // the cells.
  SGList->setCursor(Qt::PointingHandCursor);
  SGList->viewport()->setCursor(Qt::PointingHandCursor);
  PanExp->SetDock(SGList, Dock::Client);

  RGDest = Named(new RadioGroup(Panel3, " Копирование файлов ",
                                {"Файлы не копировать", "Копировать файлы в одну папку",
                                 "Копировать файлы, соблюдая пути"}),
                 "RGDest");
  RGDest->setGeometry(8, 8, 573, 77);
  DEExpDest = MakeFolderEdit(Panel3, "DEExpDest", kDEExpDestPlace, "Выбор папки назначения");
  DEExpDest->setToolTip("Папка назначения");
  DEExpDest->hide();
  GroupBox3 = Named(new QGroupBox(" Режимы экспорта ", Panel3), "GroupBox3");
  GroupBox3->setGeometry(4, 92, 281, 89);
  CBCrESR = MakeCheckBox(GroupBox3, "CBCrESR", "Создать файл обмена (ESR)", {8, 20});
  // Creating the exchange file is the only export mode checked at start.
  CBCrESR->setChecked(true);
  CBExpComm = MakeCheckBox(GroupBox3, "CBExpComm", "Записать данные в TAG-комментарии", {8, 42});
  CBExpTMix = MakeCheckBox(GroupBox3, "CBExpTMix", "Записать данные в TAG-секцию KV", {8, 64});
  auto run =
      MakeSpeedButton(Panel3, "SBRunExport", "APHeadLabel2", "Выполнить экспорт данных",
                      {300, 108, 273, 69}, style()->standardIcon(QStyle::SP_MediaPlay), true);
  SBRunExport = run.button;
  APHeadLabel2 = run.label;
  // GProc spans 0 to 1 while GSong spans 0 to 100; both stay hidden until started.
  GProc = Named(new Gauge(Panel3, 1), "GProc");
  GProc->setGeometry(6, 196, 579, 21);

  PanOrg = Named(new DockPanel(TabExport, DockPanel::Bevel::Lowered), "PanOrg");
  // These starting widths are overwritten by TabExportResize, which sizes both panels from the
  // page width.
  PanOrg->resize(404, PanOrg->height());
  TabExport->SetDock(PanOrg, Dock::Right);

  Panel4 =
      Named(new DockPanel(PanOrg, DockPanel::Bevel::Raised, DockPanel::Bevel::Lowered), "Panel4");
  Panel4->resize(Panel4->width(), 107);
  PanOrg->SetDock(Panel4, Dock::Bottom);
  LBSong = Named(new ListBox(PanOrg, 13, true), "LBSong");
  LBSong->resize(200, LBSong->height());
  PanOrg->SetDock(LBSong, Dock::Left);
  LBRoot = Named(new ListBox(PanOrg, 13, false), "LBRoot");
  LBRoot->resize(200, LBRoot->height());
  PanOrg->SetDock(LBRoot, Dock::Right);

  // The models are given callbacks into the browser's data rather than copies of it; sizes are
  // cast to int and rows back to size_t.
  SongModel = new TextListModel(
      [this] { return static_cast<int>(SongItems().size()); },
      [this](int row) { return SongItems()[static_cast<std::size_t>(row)].Title.view(); }, this);
  LBSong->setModel(SongModel);
  RootModel = new TextListModel([this] { return static_cast<int>(browser_.Roots().size()); },
                                [this](int row) -> std::string_view {
                                  return browser_.Roots()[static_cast<std::size_t>(row)];
                                },
                                this);
  LBRoot->setModel(RootModel);

  SRSong = Named(new QLineEdit(Panel4), "SRSong");
  SRSong->setGeometry(4, 4, 193, 21);
  SRRoot = Named(new QLineEdit(Panel4), "SRRoot");
  SRRoot->setGeometry(204, 4, 193, 21);
  auto view = MakeSpeedButton(Panel4, "SBViewList", "HDExp", "Выделенные песни ", {10, 32, 190, 41},
                              style()->standardIcon(QStyle::SP_ArrowLeft), false);
  SBViewList = view.button;
  HDExp = view.label;
  GSong = Named(new Gauge(Panel4, 100), "GSong");
  GSong->setGeometry(12, 76, 189, 21);
  RgType = Named(new RadioGroup(Panel4, " Тип отображения столбца ",
                                {"Категория", "Исполнитель", "Дата занесения"}),
                 "RgType");
  RgType->setGeometry(204, 28, 189, 69);
  RgType->setCursor(Qt::PointingHandCursor);
}

void TFrmExch::FitTexts() {
  // Polishing first applies style and fonts, so the sizes measured below are the ones shown.
  ensurePolished();
  for (QWidget* text :
       std::initializer_list<QWidget*>{Label1, Label2, CBCrESR, CBExpComm, CBExpTMix})
    text->adjustSize();
  // The two folder edits stay aligned, as on the form.
  const int labelsRight = std::max(TextRight(Label1, GroupBox1), TextRight(Label2, GroupBox1));
  // Example: labels ending at 80 and 95 put both edits at 101, the right edge staying at 689.
  PlaceClearOf(DEBase, kDEBasePlace, labelsRight);
  PlaceClearOf(DEMusic, kDEMusicPlace, labelsRight);
  // The destination shares its row with copy modes 1 and 2.
  RGDest->layout()->activate();
  PlaceClearOf(DEExpDest, kDEExpDestPlace,
               std::max(TextRight(RGDest->Item(1), Panel3), TextRight(RGDest->Item(2), Panel3)));
}

void TFrmExch::BuildImportPage() {
  // A folder source from the options takes the place of the system's when one is given.
  std::unique_ptr<FolderSource> folders = folderSource_ ? folderSource_() : SystemFolderSource();
  FTree = Named(new TFolderTree(std::move(folders), TabImport), "FTree");
  FTree->resize(249, FTree->height());
  FTree->setRootIsDecorated(false);  // no lines at the root
  FTree->setIndentation(19);
  // The tree docks left before the inner tab widget takes the client area.
  TabImport->SetDock(FTree, Dock::Left);

  auto* bar = new DrawnTabBar(std::nullopt, 24);
  PCImport = Named(new DrawnTabWidget(bar, TabImport), "PCImport");
  TabImport->SetDock(PCImport, Dock::Client);
  TabSheet1 = Named(new DockPanel(PCImport), "TabSheet1");
  TabSheet2 = Named(new DockPanel(PCImport), "TabSheet2");
  PCImport->addTab(TabSheet1, "Импортировать из INI файла (*.esr)");
  PCImport->addTab(TabSheet2, "Импортировать из MP3 TAG-a");

  struct ImportSide {
    QGroupBox* box;
    StringGrid* grid;
    RadioGroup *move, *exists;
    SpeedButton run;
    Gauge* gauge;
  };
  // side builds one import sheet: a 176-high group docked at the bottom, the grid filling the
  // rest, the copy and replace radio groups, the run button and the gauge, each named as given.
  auto side = [this](DockPanel* sheet, const char* boxName, const char* gridName,
                     std::vector<int> widths, bool range, const char* moveName,
                     const char* existsName, const QString& existsCaption, const char* runName,
                     const char* labelName, const QString& runCaption, const char* gaugeName) {
    ImportSide s;
    s.box = Named(new QGroupBox(" Параметры импортируемых файлов", sheet), boxName);
    s.box->resize(s.box->width(), 176);
    sheet->SetDock(s.box, Dock::Bottom);
    s.grid = Named(new StringGrid(sheet, widths, 16, false, range), gridName);
    s.grid->setCursor(Qt::ArrowCursor);
    sheet->SetDock(s.grid, Dock::Client);
    s.move =
        Named(new RadioGroup(s.box, "Копирование импортируемых музыкальных файлов", kMoveItems),
              moveName);
    s.move->setGeometry(12, 20, 345, 75);
    s.exists = Named(new RadioGroup(s.box, existsCaption, kExistsItems), existsName);
    s.exists->setGeometry(370, 20, 330, 75);
    s.run = MakeSpeedButton(s.box, runName, labelName, runCaption, {412, 100, 273, 68},
                            style()->standardIcon(QStyle::SP_ArrowDown), true);
    s.gauge = Named(new Gauge(s.box, 100), gaugeName);
    s.gauge->setGeometry(8, 124, 393, 25);
    return s;
  };
  // The two sheets differ only in names, captions, the grid's column widths and its range flag;
  // the returned parts are copied into the members.
  const ImportSide esr = side(TabSheet1, "GroupBox2", "SGESR", {452, 171, 117}, false, "RGErsMove",
                              "RGEsrExists", " Замена файлов при копировании", "SBImportERS",
                              "APHeadLabel6", "Выполнить импорт данных", "GERS");
  GroupBox2 = esr.box;
  SGESR = esr.grid;
  RGErsMove = esr.move;
  RGEsrExists = esr.exists;
  SBImportERS = esr.run.button;
  APHeadLabel6 = esr.run.label;
  GERS = esr.gauge;
  const ImportSide mp3 = side(TabSheet2, "GroupBox4", "SGMp3", {443, 171, 129}, true, "RgMP3Move",
                              "RGMP3Exists", " Замена файлов при копировании ", "SBImportMP3",
                              "APHeadLabel7", "Выполнить импорт MP3", "GMP3");
  GroupBox4 = mp3.box;
  SGMp3 = mp3.grid;
  RgMP3Move = mp3.move;
  RGMP3Exists = mp3.exists;
  SBImportMP3 = mp3.run.button;
  APHeadLabel7 = mp3.run.label;
  GMP3 = mp3.gauge;

  // Each grid gets its own listing, so ListingBusy reports either one still running.
  esrListing_ = new GridListing(SGESR, this);
  mp3Listing_ = new GridListing(SGMp3, this);
  listedFolder_ = new QFileSystemWatcher(this);
  relist_ = new QTimer(this);
  // BindHandlers restarts this single-shot 100 ms timer on every change in the watched folder.
  relist_->setSingleShot(true);
  relist_->setInterval(100);
}

}  // namespace kvx::app
