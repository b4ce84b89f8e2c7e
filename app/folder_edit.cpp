/*
 * Pairs a line edit with a browse button that opens a folder picker. A chosen folder replaces the
 * text; a cancelled dialog leaves it unchanged.
 */
#include "folder_edit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QStyle>
#include <utility>

namespace kvx::app {

FolderEdit::FolderEdit(QWidget* parent, QString dialogTitle)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      browse_(new QToolButton(this)),
      dialogTitle_(std::move(dialogTitle)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit_);
  layout->addWidget(browse_);
  browse_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  browse_->setCursor(Qt::PointingHandCursor);
  setCursor(Qt::PointingHandCursor);
  edit_->setCursor(Qt::IBeamCursor);
  // Sets the height to 21 pixels and keeps the current width.
  resize(width(), 21);
  connect(browse_, &QToolButton::clicked, this, &FolderEdit::Browse);
}

void FolderEdit::Browse() {
  const QString dir = QFileDialog::getExistingDirectory(
      this, dialogTitle_, initialDir_,
      QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  // The dialog returns an empty string when it is cancelled.
  if (!dir.isEmpty()) edit_->setText(dir);
}

}  // namespace kvx::app
