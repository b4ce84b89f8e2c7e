#pragma once
// A progress gauge: navy, at 0 and hidden until an operation shows it.

#include <QProgressBar>

namespace kvx::app {

class Gauge : public QProgressBar {
  Q_OBJECT

 public:
  Gauge(QWidget* parent, int maximum);
  // Shows the gauge at 0 with `maximum`; hides and resets it.
  void Start(int maximum);
  void Stop();
};

}  // namespace kvx::app
