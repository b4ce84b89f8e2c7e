#pragma once
// What a run asks of the window or the command line. Messages are UTF-8.

#include <filesystem>
#include <optional>
#include <string>

#include "run/preflight.h"

namespace kvx {

class RunFrontEnd {
 public:
  virtual ~RunFrontEnd() = default;

  // The ESR file to write, starting in `folder`; nullopt when the user cancels. A chosen file
  // that exists is one the user agreed to overwrite.
  virtual std::optional<std::filesystem::path> AskEsrFileName(
      const std::filesystem::path& folder) = 0;
  // An error box with OK and Cancel; true for OK.
  virtual bool AskOkCancel(const std::string& message) = 0;
  // An error box with OK.
  virtual void ShowError(const std::string& message) = 0;
  // An information box with OK.
  virtual void ShowInfo(const std::string& message) = 0;
  // What the checks before the run found; called before anything is written. Only the command
  // line lists it: the window has its own messages for the songs a run skips.
  virtual void ShowPreflight(const Preflight&) {}

  // The run's gauge: shown with a maximum, moved, hidden.
  virtual void ProgressStart(int maximum) = 0;
  virtual void ProgressSet(int position) = 0;
  virtual void ProgressEnd() = 0;

  // The export list changed; show it and let the window breathe (ShowList, Delay(10)).
  virtual void RefreshList() = 0;
  // The files of the import folder changed; list them again.
  virtual void RefreshFiles() {}
  // Handles the events waiting for the front end, so that a long loop keeps it alive. Only the
  // window has any.
  virtual void PumpEvents() {}
};

}  // namespace kvx
