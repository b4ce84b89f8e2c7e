/*
 * ItemDelegate gives every item the same fixed height and hands painting to an optional
 * ItemPainter, falling back to the style's own drawing. ListBox turns mouse and key input into its
 * Click, DblClick and MouseDown signals. Click is emitted only on a left release over an item or
 * on a key press that moves the current item. A press clears the drag arm before emitting
 * MouseDown, so a MouseDown handler can call BeginDrag to arm a drag for that press.
 */
#include "list_box.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace kvx::app {

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Width comes from the style; height is always the one given to the constructor.
  return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
}

void ItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  if (!painter_) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // save and restore keep pen, brush and font changes made by the painter function from leaking
  // into the next item.
  painter->save();
  painter_(*painter, index.row(), option.rect, option.state.testFlag(QStyle::State_Selected),
           option.state.testFlag(QStyle::State_HasFocus));
  painter->restore();
}

ListBox::ListBox(QWidget* parent, int itemHeight, bool multiSelect)
    : QListView(parent), delegate_(new ItemDelegate(itemHeight, this)) {
  setItemDelegate(delegate_);
  setUniformItemSizes(true);
  setSelectionMode(multiSelect ? ExtendedSelection : SingleSelection);
  setEditTriggers(NoEditTriggers);
  setCursor(Qt::PointingHandCursor);
  viewport()->setCursor(Qt::PointingHandCursor);
}

int ListBox::ItemIndex() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : -1;
}

void ListBox::SelectAlone(int row) {
  const QModelIndex index = model()->index(row, 0);
  scrollTo(index, PositionAtTop);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void ListBox::BeginDrag() { dragArmed_ = true; }

void ListBox::mousePressEvent(QMouseEvent* event) {
  dragArmed_ = false;
  dragFrom_ = event->position().toPoint();
  emit MouseDown(event->button(), event->modifiers(), dragFrom_);
  QListView::mousePressEvent(event);
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
  // The distance is measured as a Manhattan length: with a threshold of 10, a move of (6, 5) gives
  // 11 and starts the drag.
  if (dragArmed_ && (event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - dragFrom_).manhattanLength() >=
          QApplication::startDragDistance()) {
    dragArmed_ = false;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The payload is the widget's object name, which lets a drop target tell which list box the
    // drag came from.
    mime->setData(kDragFormat, objectName().toUtf8());
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
    return;
  }
  // While a drag is armed, moves below the threshold are kept from the view, so they do not extend
  // a selection.
  if (!dragArmed_) QListView::mouseMoveEvent(event);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
  dragArmed_ = false;
  // The item is looked up at the release point; a release over empty space emits no Click.
  const bool onItem = indexAt(event->position().toPoint()).isValid();
  QListView::mouseReleaseEvent(event);
  if (onItem && event->button() == Qt::LeftButton) emit Click();
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QListView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DblClick();
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  const QModelIndex before = currentIndex();
  QListView::keyPressEvent(event);
  // Click fires only when the key actually moved the current item, as arrow keys do, not for keys
  // that leave it in place.
  if (currentIndex() != before) emit Click();
}

}  // namespace kvx::app
