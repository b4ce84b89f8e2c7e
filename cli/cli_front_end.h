#pragma once
// The command line's answers to a run's questions: decided up front by options, since nobody
// sits at a dialog. Messages go to the streams; a progress bar goes to standard error only when
// that is a terminal.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "run/run_front_end.h"

namespace kvx::cli {

struct CliAnswers {
  // The answer to the ESR file question; nullopt answers Cancel.
  std::optional<std::filesystem::path> esrFile;
  // The answer to every OK/Cancel box ("--on-missing skip" is OK, "stop" is Cancel).
  bool okOnQuestions = true;
  // Information boxes go to standard output; with JSON output they go to standard error, so that
  // standard output holds the JSON alone.
  bool infoToStdout = true;
};

// "skip" or "stop", as the --on-missing option takes them; anything else throws.
bool OnMissingIsOk(const std::string& answer);

class CliFrontEnd : public RunFrontEnd {
 public:
  // Progress is drawn on `err` when `progressBar` is true (by default: standard error is a
  // terminal).
  explicit CliFrontEnd(CliAnswers answers);
  CliFrontEnd(CliAnswers answers, std::ostream& out, std::ostream& err, bool progressBar);

  std::optional<std::filesystem::path> AskEsrFileName(const std::filesystem::path& folder) override;
  bool AskOkCancel(const std::string& message) override;
  void ShowError(const std::string& message) override;
  void ShowInfo(const std::string& message) override;
  void ShowPreflight(const Preflight& check) override;
  void ProgressStart(int maximum) override;
  void ProgressSet(int position) override;
  void ProgressEnd() override;
  void RefreshList() override {}

  // Every message shown, in order (for a JSON report).
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  void ClearBar();
  void DrawBar();

  CliAnswers answers_;
  std::ostream& out_;
  std::ostream& err_;
  bool progressBar_;
  bool barShown_ = false;
  int maximum_ = 0;
  int position_ = 0;
  int drawnCells_ = -1;
  std::vector<std::string> messages_;
};

}  // namespace kvx::cli
