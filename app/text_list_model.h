#pragma once
// A list model over CP1251 texts that live elsewhere (root values, song titles); converts only
// the rows that are shown.

#include <QAbstractListModel>
#include <functional>
#include <string_view>

namespace kvx::app {

class TextListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using Count = std::function<int()>;
  using ItemAt = std::function<std::string_view(int)>;

  TextListModel(Count count, ItemAt textAt, QObject* parent);

  // The texts were replaced; views forget their selection.
  void Reset();
  std::string_view TextAt(int row) const { return textAt_(row); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  Count count_;
  ItemAt textAt_;
  int rows_ = 0;
};

}  // namespace kvx::app
