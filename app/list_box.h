#pragma once
// A list box: a list view with fixed item height, a click signal for the user's choices (mouse
// and keyboard, not the program's), and an optional drag that starts past the drag threshold.

#include <QListView>
#include <QStyledItemDelegate>
#include <functional>

namespace kvx::app {

// Paints one item; `index` is the row.
using ItemPainter = std::function<void(QPainter& painter, int index, const QRect& rect,
                                       bool selected, bool focused)>;

class ItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  ItemDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  void SetPainter(ItemPainter painter) { painter_ = std::move(painter); }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  int height_;
  ItemPainter painter_;
};

class ListBox : public QListView {
  Q_OBJECT

 public:
  ListBox(QWidget* parent, int itemHeight, bool multiSelect);

  ItemDelegate* Delegate() const { return delegate_; }
  // The current item's row, or -1.
  int ItemIndex() const;
  // Makes `row` the current item, selected alone, scrolled to the top.
  void SelectAlone(int row);
  // Arms a drag that starts once the mouse moves past the drag threshold with the button held.
  void BeginDrag();

  // The marker a drag from a list box carries.
  static constexpr const char* kDragFormat = "application/x-kvexchange-list-box";

 signals:
  void Click();
  void DblClick();
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ItemDelegate* delegate_;
  bool dragArmed_ = false;
  QPoint dragFrom_;
};

}  // namespace kvx::app
