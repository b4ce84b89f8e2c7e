/*
 * Fills the whole widget from StartColor at the top edge to white at the bottom, and lets mouse
 * events pass through it to whatever lies beneath.
 */
#include "gradient_label.h"

#include <QLinearGradient>
#include <QPainter>

namespace kvx::app {

GradientLabel::GradientLabel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GradientLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, StartColor());
  gradient.setColorAt(1, Qt::white);
  painter.fillRect(rect(), gradient);
}

}  // namespace kvx::app
