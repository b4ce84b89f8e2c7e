// The song browser: the root list, the song list, their searches and the song list's colours.

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "common/upper_text.h"
#include "export/search_string.h"
#include "frm_exch.h"
#include "qt_text.h"

namespace kvx::app {
namespace {

// Sets a flag for the length of a scope, so that an error does not leave it set.
class BusyFlag {
 public:
  explicit BusyFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyFlag() { flag_ = false; }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void TFrmExch::RgTypeClick(QObject*) {
  browser_.SetBasePath(BasePath());
  if (RgType->ItemIndex() < 0) RgType->SetItemIndex(0);
  browser_.SetRootField(RootFieldOfType(RgType->ItemIndex()));
  try {
    ShowRoot();
    ShowSong();
  } catch (...) {
    // What the lists showed belongs to another table or column: showing it would let the user
    // browse a base that is no longer set. The export list keeps its entries.
    browser_.Clear();
    RootModel->Reset();
    SongModel->Reset();
    throw;
  }
}

void TFrmExch::ShowRoot() {
  browser_.ShowRoot();
  RootModel->Reset();
}

void TFrmExch::ShowSong() {
  const QModelIndexList chosen = LBRoot->selectionModel()->selectedIndexes();
  const std::string* root =
      chosen.isEmpty() ? nullptr : &browser_.Roots()[static_cast<std::size_t>(chosen[0].row())];
  browser_.ShowSong(root);
  SongModel->Reset();
}

void TFrmExch::LBRootClick(QObject*) { ShowSong(); }

void TFrmExch::SRRootChange(QObject*) {
  if (SearchBusy) return;
  BusyFlag busy(SearchBusy);
  if (SearchString(LBRoot, UpperText(ToCp1251(SRRoot->text())))) LBRootClick(LBRoot);
}

void TFrmExch::SRSongChange(QObject*) {
  if (SearchBusy) return;
  BusyFlag busy(SearchBusy);
  SearchString(LBSong, UpperText(ToCp1251(SRSong->text())));
}

bool TFrmExch::SearchString(ListBox* List, const std::string& Text) {
  auto* model = static_cast<TextListModel*>(List->model());
  const int selected = List->ItemIndex();
  const auto found = kvx::SearchString(
      static_cast<std::size_t>(model->rowCount()),
      selected < 0 ? std::nullopt : std::optional<std::size_t>(selected), Text,
      [model](std::size_t i) -> std::string_view { return model->TextAt(static_cast<int>(i)); });
  if (!found) return false;
  List->SelectAlone(static_cast<int>(*found));
  return true;
}

void TFrmExch::LBSongDrawItem(QPainter& painter, int Index, const QRect& Rect, bool Selected,
                              bool Focused) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= SongItems().size()) return;
  const TSongItem& item = SongItems()[static_cast<std::size_t>(Index)];
  const bool listed = ExportItems.Contains(item.Path.view());
  const QPalette& colours = LBSong->palette();
  QColor background = colours.color(QPalette::Base);
  if (listed)
    background = Selected ? QColor(128, 128, 0) : QColor(255, 255, 0);
  else if (Selected)
    background = QColor(0, 0, 128);
  painter.fillRect(Rect, background);
  painter.setClipRect(Rect);
  painter.setPen(colours.color(Selected ? QPalette::HighlightedText : QPalette::Text));
  painter.drawText(Rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   FromCp1251(item.Title.view()));
  if (Focused) {
    QStyleOptionFocusRect frame;
    frame.initFrom(LBSong);
    frame.rect = Rect;
    frame.backgroundColor = background;
    LBSong->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, LBSong);
  }
}

void TFrmExch::LBSongMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
  LBSong->BeginDrag();
}

}  // namespace kvx::app
