/*
 * Builds a vertical column of radio buttons with ids 0, 1, 2 and so on, one per item, and forwards
 * only the user's clicks as Click.
 */
#include "radio_group.h"

#include <QRadioButton>
#include <QVBoxLayout>

namespace kvx::app {

RadioGroup::RadioGroup(QWidget* parent, const QString& caption, const QStringList& items)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->setSpacing(0);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    buttons_->addButton(button, i);
    layout->addWidget(button);
  }
  SetItemIndex(0);
  connect(buttons_, &QButtonGroup::idClicked, this, [this] { emit Click(); });
}

void RadioGroup::SetItemIndex(int index) {
  if (auto* button = buttons_->button(index)) {
    button->setChecked(true);
  } else if (auto* checked = buttons_->checkedButton()) {
    // An exclusive group will not let its checked button go, so exclusivity is lifted briefly. An
    // out-of-range index thus leaves no item selected, and ItemIndex then returns -1.
    buttons_->setExclusive(false);
    checked->setChecked(false);
    buttons_->setExclusive(true);
  }
}

}  // namespace kvx::app
