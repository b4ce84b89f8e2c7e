#pragma once
// A folder edit: the folder's text with a button that browses for a folder.

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace kvx::app {

class FolderEdit : public QWidget {
  Q_OBJECT

 public:
  // `dialogTitle`: the title of the browse dialog.
  FolderEdit(QWidget* parent, QString dialogTitle);

  QString Text() const { return edit_->text(); }
  void SetText(const QString& text) { edit_->setText(text); }
  // Where the browse dialog starts.
  void SetInitialDir(const QString& dir) { initialDir_ = dir; }
  const QString& InitialDir() const { return initialDir_; }
  QLineEdit* Edit() const { return edit_; }
  QToolButton* BrowseButton() const { return browse_; }
  const QString& DialogTitle() const { return dialogTitle_; }

 private:
  void Browse();

  QLineEdit* edit_;
  QToolButton* browse_;
  QString dialogTitle_;
  QString initialDir_;
};

}  // namespace kvx::app
