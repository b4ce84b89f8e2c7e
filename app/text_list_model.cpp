/*
 * Serves list rows from two callbacks: Reset reads the row count once, and data converts only the
 * requested row's CP1251 text to a QString.
 */
#include "text_list_model.h"

#include "common/cp1251.h"
#include "qt_text.h"

namespace kvx::app {

TextListModel::TextListModel(Count count, ItemAt textAt, QObject* parent)
    : QAbstractListModel(parent), count_(std::move(count)), textAt_(std::move(textAt)) {}

void TextListModel::Reset() {
  beginResetModel();
  // The count is read only here, so rowCount keeps the old value until the next Reset.
  rows_ = count_();
  endResetModel();
}

int TextListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant TextListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
  return FromCp1251(textAt_(index.row()));
}

}  // namespace kvx::app
