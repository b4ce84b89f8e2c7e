#pragma once
// The decoration behind a large speed button: a gradient that ends in white at the bottom.

#include <QWidget>

namespace kvx::app {

class GradientLabel : public QWidget {
  Q_OBJECT

 public:
  explicit GradientLabel(QWidget* parent);
  static QColor StartColor() { return {150, 175, 215}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kvx::app
