#pragma once
// A radio group: a captioned box of items of which one is selected (ItemIndex).

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

namespace kvx::app {

class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  // Starts with item 0 selected.
  RadioGroup(QWidget* parent, const QString& caption, const QStringList& items);

  int ItemIndex() const { return buttons_->checkedId(); }
  void SetItemIndex(int index);
  QAbstractButton* Item(int index) const { return buttons_->button(index); }

 signals:
  // The user clicked an item.
  void Click();

 private:
  QButtonGroup* buttons_;
};

}  // namespace kvx::app
