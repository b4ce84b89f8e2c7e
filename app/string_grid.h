#pragma once
// A string grid: cells of text in rows, row 0 the fixed header row (shown as the view's header),
// the rest below it; rows are replaced in bulk so that a long list shows at once.

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <vector>

namespace kvx::app {

class StringGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  StringGridModel(int columns, QObject* parent);

  // Grid rows counting the header row; never below 2 (the header and one row).
  int RowCount() const { return static_cast<int>(rows_.size()) + 1; }
  void SetRowCount(int rows);
  QString Cell(int column, int row) const;
  void SetCell(int column, int row, const QString& text);
  // Rows 1.. become `rows` (at least one, blank when empty); views keep what they can of their
  // selection. `tips[i]`, when given, is row i + 1's tool tip.
  void SetRows(std::vector<QStringList> rows, std::vector<QString> tips = {});
  // Only the blank row stands below the header.
  bool Blank() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  void RowsSet();

 private:
  int columns_;
  QStringList header_;
  std::vector<QStringList> rows_;
  std::vector<QString> tips_;
};

class StringGrid : public QTableView {
  Q_OBJECT

 public:
  // `rangeSelect`: a range of rows may be selected, else one row.
  StringGrid(QWidget* parent, const std::vector<int>& columnWidths, int rowHeight, bool gridLines,
             bool rangeSelect);

  StringGridModel* Grid() const { return model_; }
  // The selected grid rows, top and bottom (the header is row 0); the current row when none is
  // selected; {-1, -1} when there is no current row either.
  std::pair<int, int> Selection() const;

  // The grid as a drop target: `accepts` says whether the dragged object (nullptr when it comes
  // from outside the program) may drop; `dropped` takes it.
  std::function<bool(QObject* source)> accepts;
  std::function<void(QObject* source)> dropped;

 signals:
  void KeyDown(int key, Qt::KeyboardModifiers modifiers);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  StringGridModel* model_;
};

}  // namespace kvx::app
