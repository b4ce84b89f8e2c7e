/*
 * A hidden navy progress bar: Start zeroes it over a new maximum and shows it; Stop hides and
 * zeroes it.
 */
#include "gauge.h"

namespace kvx::app {

Gauge::Gauge(QWidget* parent, int maximum) : QProgressBar(parent) {
  setRange(0, maximum);
  setValue(0);
  QPalette navy = palette();
  navy.setColor(QPalette::Highlight, QColor(0, 0, 128));
  setPalette(navy);
  setAlignment(Qt::AlignCenter);
  hide();
}

void Gauge::Start(int maximum) {
  setRange(0, maximum);
  setValue(0);
  show();
}

void Gauge::Stop() {
  hide();
  setValue(0);
}

}  // namespace kvx::app
