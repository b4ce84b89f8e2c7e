#pragma once
// A panel whose children can be docked to an edge or fill the rest, the way the window's
// pages and panels are laid out; undocked children keep their own place. Optional bevels.

#include <QFrame>
#include <QPointer>
#include <utility>
#include <vector>

namespace kvx::app {

enum class Dock { Top, Bottom, Left, Right, Client };

class DockPanel : public QFrame {
  Q_OBJECT

 public:
  enum class Bevel { None, Lowered, Raised };

  explicit DockPanel(QWidget* parent, Bevel outer = Bevel::None, Bevel inner = Bevel::None);

  // Docks `child`; edges are served top, bottom, left, right, then the client child, each kind
  // in the order of docking. A docked child keeps its own height (top, bottom) or width.
  void SetDock(QWidget* child, Dock dock);
  // Places the docked children again, e.g. after one of them changed its width.
  void Realign();
  // The rectangle left inside the bevels.
  QRect DockRect() const;

 signals:
  // After the panel changed size and its children were placed.
  void Resized();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Bevel outer_, inner_;
  std::vector<std::pair<QPointer<QWidget>, Dock>> docked_;
};

}  // namespace kvx::app
