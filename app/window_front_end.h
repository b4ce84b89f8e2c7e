#pragma once
// The window's answers to a run: the save dialog, message boxes, a gauge, and a refresh of
// whatever the run changes. Used by the export run and the imports alike.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "gauge.h"
#include "run/run_front_end.h"

namespace kvx::app {

class TFrmExch;

class WindowFrontEnd : public RunFrontEnd {
 public:
  // `gauge` shows the run's progress; `refresh` shows what the run changed so far: the export
  // list or the import folder's files.
  WindowFrontEnd(TFrmExch& form, Gauge* gauge, std::function<void()> refresh = {});

  std::optional<std::filesystem::path> AskEsrFileName(const std::filesystem::path& folder) override;
  bool AskOkCancel(const std::string& message) override;
  void ShowError(const std::string& message) override;
  void ShowInfo(const std::string& message) override;
  void ProgressStart(int maximum) override;
  void ProgressSet(int position) override;
  void ProgressEnd() override;
  void RefreshList() override;
  void RefreshFiles() override;
  void PumpEvents() override;

 private:
  TFrmExch& form_;
  Gauge* gauge_;
  std::function<void()> refresh_;
};

// Disables controls for the length of a run that hands control to the window system now and
// then, and gives each its former state back however the run ends.
class ControlsLock {
 public:
  explicit ControlsLock(std::initializer_list<QWidget*> controls);
  explicit ControlsLock(const std::vector<QWidget*>& controls);
  ~ControlsLock();
  ControlsLock(const ControlsLock&) = delete;
  ControlsLock& operator=(const ControlsLock&) = delete;

 private:
  std::vector<std::pair<QPointer<QWidget>, bool>> controls_;
};

}  // namespace kvx::app
