#pragma once
// A page control whose tabs the window paints itself.

#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <optional>

namespace kvx::app {

// Paints tab `index` into `rect`; `active` for the selected tab.
using TabPainter =
    std::function<void(QPainter& painter, int index, const QRect& rect, bool active)>;

// Where a tab's caption goes: centred (halves rounded toward zero), then 2 pixels up on the
// selected tab and 1 pixel down on the others.
QPoint TabTextOrigin(const QRect& tab, const QSize& text, bool active);

class DrawnTabBar : public QTabBar {
  Q_OBJECT

 public:
  // Every tab `fixedSize` when given, else as wide as its caption needs and `height` high.
  DrawnTabBar(std::optional<QSize> fixedSize, int height, QWidget* parent = nullptr);
  void SetPainter(TabPainter painter) { painter_ = std::move(painter); }

 protected:
  QSize tabSizeHint(int index) const override;
  QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QSize> fixedSize_;
  int height_;
  TabPainter painter_;
};

class DrawnTabWidget : public QTabWidget {
  Q_OBJECT

 public:
  DrawnTabWidget(DrawnTabBar* bar, QWidget* parent);
  DrawnTabBar* Bar() const { return bar_; }

 private:
  DrawnTabBar* bar_;
};

}  // namespace kvx::app
