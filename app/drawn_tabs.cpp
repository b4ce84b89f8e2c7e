/*
 * Provides a tab bar whose tabs have either a fixed size or a size taken from the caption, and are
 * painted entirely by a supplied callback. Also provides a tab widget that installs this bar.
 */
#include "drawn_tabs.h"

#include <QPainter>

namespace kvx::app {

QPoint TabTextOrigin(const QRect& tab, const QSize& text, bool active) {
  const int x = tab.left() + (tab.width() - text.width()) / 2;
  const int y = tab.top() + (tab.height() - text.height()) / 2;
  return {x, active ? y - 2 : y + 1};
}

DrawnTabBar::DrawnTabBar(std::optional<QSize> fixedSize, int height, QWidget* parent)
    : QTabBar(parent), fixedSize_(fixedSize), height_(height) {
  setExpanding(false);
  setDrawBase(false);
}

QSize DrawnTabBar::tabSizeHint(int index) const {
  if (fixedSize_) return *fixedSize_;
  // Adds 6 pixels on each side of the caption: a 40-pixel caption gives a 52-pixel tab.
  return {fontMetrics().horizontalAdvance(tabText(index)) + 12, height_};
}

void DrawnTabBar::paintEvent(QPaintEvent*) {
  // Without a painter the bar draws nothing at all.
  if (!painter_) return;
  QPainter painter(this);
  for (int i = 0; i < count(); ++i) painter_(painter, i, tabRect(i), i == currentIndex());
}

DrawnTabWidget::DrawnTabWidget(DrawnTabBar* bar, QWidget* parent) : QTabWidget(parent), bar_(bar) {
  setTabBar(bar);
}

}  // namespace kvx::app
