/*
 * Answers a run's requests through the form: its save dialog, message boxes, the gauge and an
 * optional refresh callback. ControlsLock records each control's enabled state, disables it, and
 * restores that state when it is destroyed, skipping controls deleted in the meantime.
 */
#include "window_front_end.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "frm_exch.h"
#include "qt_text.h"
#include "run/delay.h"

namespace kvx::app {

WindowFrontEnd::WindowFrontEnd(TFrmExch& form, Gauge* gauge, std::function<void()> refresh)
    : form_(form), gauge_(gauge), refresh_(std::move(refresh)) {}

std::optional<std::filesystem::path> WindowFrontEnd::AskEsrFileName(
    const std::filesystem::path& folder) {
  QFileDialog* dialog = form_.SaveD;
  dialog->setDirectory(FromUtf8(folder.string()));
  // Clears any name left from an earlier ask, so the dialog opens with only the folder set.
  dialog->selectFile(QString());
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(ToUtf8(dialog->selectedFiles().first()));
}

bool WindowFrontEnd::AskOkCancel(const std::string& message) {
  // Any button but Ok gives false.
  return QMessageBox::critical(&form_, QCoreApplication::applicationName(), FromUtf8(message),
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void WindowFrontEnd::ShowError(const std::string& message) { form_.ShowError(message.c_str()); }

void WindowFrontEnd::ShowInfo(const std::string& message) { form_.ShowInfo(message); }

void WindowFrontEnd::ProgressStart(int maximum) { gauge_->Start(maximum); }

void WindowFrontEnd::ProgressSet(int position) { gauge_->setValue(position); }

void WindowFrontEnd::ProgressEnd() { gauge_->Stop(); }

void WindowFrontEnd::RefreshFiles() {
  if (refresh_) refresh_();
}

void WindowFrontEnd::PumpEvents() { QCoreApplication::processEvents(); }

void WindowFrontEnd::RefreshList() {
  if (refresh_) refresh_();
  // Unlike RefreshFiles, this also calls Delay after the refresh.
  Delay(*this, 10);
}

ControlsLock::ControlsLock(std::initializer_list<QWidget*> controls)
    : ControlsLock(std::vector<QWidget*>(controls)) {}

ControlsLock::ControlsLock(const std::vector<QWidget*>& controls) {
  for (QWidget* control : controls) {
    controls_.emplace_back(control, control->isEnabled());
    control->setEnabled(false);
  }
}

ControlsLock::~ControlsLock() {
  for (auto& [control, enabled] : controls_)
    if (control) control->setEnabled(enabled);
}

}  // namespace kvx::app
