#pragma once
// Holds the folder tree's place on the Import page until the tree control arrives: the same
// calls the page makes on the tree, with no folders behind them.

#include <QFrame>
#include <QString>

namespace kvx::app {

class FolderTreeStandIn : public QFrame {
  Q_OBJECT

 public:
  explicit FolderTreeStandIn(QWidget* parent);

  // The selected folder; empty when none is selected.
  QString GetSelectedPath() const { return selected_; }
  bool Active() const { return active_; }
  // Activation builds the nodes anew.
  void SetActive(bool active);
  void SelectPath(const QString& path) { selected_ = path; }
  // How many times the nodes were built.
  int Builds() const { return builds_; }

 signals:
  void Change();

 private:
  bool active_ = false;
  int builds_ = 0;
  QString selected_;
};

}  // namespace kvx::app
