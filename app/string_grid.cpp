/*
 * StringGridModel keeps a header and a list of data rows. Its Cell and SetCell count the header as
 * row 0, so grid row r is rows_[r-1] and model row r-1. Rows are padded to the column count, and
 * there is always at least one data row: an empty listing shows as one blank row. SetRows updates
 * attached views by overwriting the rows both lists share and removing or inserting only the
 * difference. StringGrid shows the model as a table that selects whole rows and reports selections
 * in the same numbering. It leaves drag acceptance and drops to its accepts and dropped callbacks.
 */
#include "string_grid.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

namespace kvx::app {

StringGridModel::StringGridModel(int columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(columns) {
  for (int c = 0; c < columns; ++c) header_ << QString();
  // The grid starts as a single blank row, which Blank reports as empty.
  rows_.assign(1, header_);
}

void StringGridModel::SetRowCount(int rows) {
  std::vector<QStringList> next(rows_);
  // A request for 5 rows keeps 4 data rows. Anything below 2 keeps one, as the header plus one row
  // is the minimum. Existing content and tips are kept.
  next.resize(static_cast<std::size_t>(std::max(rows, 2) - 1));
  SetRows(std::move(next), tips_);
}

QString StringGridModel::Cell(int column, int row) const {
  if (column < 0 || column >= columns_ || row < 0 || row >= RowCount()) return {};
  // value returns an empty string past the end of a row's list.
  return row == 0 ? header_[column] : rows_[static_cast<std::size_t>(row - 1)].value(column);
}

void StringGridModel::SetCell(int column, int row, const QString& text) {
  if (column < 0 || column >= columns_ || row < 0 || row >= RowCount()) return;
  if (row == 0) {
    header_[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
    return;
  }
  QStringList& cells = rows_[static_cast<std::size_t>(row - 1)];
  while (cells.size() < columns_) cells << QString();
  // The padding just above lets a short row take a cell past its end.
  cells[column] = text;
  emit dataChanged(index(row - 1, column), index(row - 1, column));
}

void StringGridModel::SetRows(std::vector<QStringList> rows, std::vector<QString> tips) {
  tips_ = std::move(tips);
  // An empty listing still gets one row; the padding below turns it into a row of empty cells.
  if (rows.empty()) rows.emplace_back();
  for (auto& row : rows)
    while (row.size() < columns_) row << QString();
  const int before = static_cast<int>(rows_.size());
  const int after = static_cast<int>(rows.size());
  // Rows are removed first, inside beginRemoveRows and endRemoveRows, so views drop them before
  // the kept rows are overwritten.
  if (after < before) {
    beginRemoveRows({}, after, before - 1);
    rows_.resize(static_cast<std::size_t>(after));
    endRemoveRows();
  }
  const int kept = std::min(before, after);
  // With 3 rows before and 5 after, rows 0 to 2 are overwritten and rows 3 and 4 inserted.
  // dataChanged then covers rows 0 to 2 across all columns.
  std::move(rows.begin(), rows.begin() + kept, rows_.begin());
  if (after > before) {
    beginInsertRows({}, before, after - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin() + kept),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
  }
  if (kept > 0) emit dataChanged(index(0, 0), index(kept - 1, columns_ - 1));
  // Emitted after every SetRows, including SetRowCount's, so StringGrid can clear the selection of
  // a blank grid.
  emit RowsSet();
}

bool StringGridModel::Blank() const {
  // True only when the single row is all empty, as after an empty listing.
  return rows_.size() == 1 && std::all_of(rows_[0].begin(), rows_[0].end(),
                                          [](const QString& c) { return c.isEmpty(); });
}

int StringGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (role == Qt::DisplayRole) return rows_[row].value(index.column());
  // Tips are indexed by model row; rows past the end of the tips vector have no tooltip.
  if (role == Qt::ToolTipRole && row < tips_.size() && !tips_[row].isEmpty()) return tips_[row];
  return {};
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return header_.value(section);
}

StringGrid::StringGrid(QWidget* parent, const std::vector<int>& columnWidths, int rowHeight,
                       bool gridLines, bool rangeSelect)
    : QTableView(parent), model_(new StringGridModel(static_cast<int>(columnWidths.size()), this)) {
  setModel(model_);
  setSelectionBehavior(SelectRows);
  // ContiguousSelection keeps a range selection in one block, which Selection reports as a top and
  // a bottom.
  setSelectionMode(rangeSelect ? ContiguousSelection : SingleSelection);
  setEditTriggers(NoEditTriggers);
  setShowGrid(gridLines);
  setWordWrap(false);
  setAcceptDrops(true);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(rowHeight);
  verticalHeader()->setMinimumSectionSize(rowHeight);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setFixedHeight(rowHeight + 2);
  horizontalHeader()->setStretchLastSection(false);
  for (std::size_t c = 0; c < columnWidths.size(); ++c)
    setColumnWidth(static_cast<int>(c), columnWidths[c]);
  // The blank row of an empty grid is nothing to choose: it shows no selection.
  connect(model_, &StringGridModel::RowsSet, this, [this] {
    if (model_->Blank()) selectionModel()->clear();
  });
}

// Takes the smallest top and largest bottom over all ranges, then falls back to the current row,
// then to (-1, -1). One is added to match Cell's numbering: selected model rows 2 to 4 give (3,
// 5).
std::pair<int, int> StringGrid::Selection() const {
  int top = -1, bottom = -1;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    top = top < 0 ? range.top() : std::min(top, range.top());
    bottom = std::max(bottom, range.bottom());
  }
  if (top < 0 && currentIndex().isValid()) top = bottom = currentIndex().row();
  if (top < 0) return {-1, -1};
  return {top + 1, bottom + 1};
}

void StringGrid::keyPressEvent(QKeyEvent* event) {
  // KeyDown fires before the view handles the key, so a handler sees the selection as it was
  // before the key moved it.
  emit KeyDown(event->key(), event->modifiers());
  QTableView::keyPressEvent(event);
}

void StringGrid::dragEnterEvent(QDragEnterEvent* event) {
  // Without an accepts callback every drag is ignored.
  if (accepts && accepts(event->source()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void StringGrid::dragMoveEvent(QDragMoveEvent* event) {
  // Checked again on each move, since a move that is ignored keeps the drop from being offered
  // there.
  if (accepts && accepts(event->source()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void StringGrid::dropEvent(QDropEvent* event) {
  if (!accepts || !accepts(event->source())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The source is passed on as the event gives it; a drag from another application has a null
  // source.
  if (dropped) dropped(event->source());
}

}  // namespace kvx::app
