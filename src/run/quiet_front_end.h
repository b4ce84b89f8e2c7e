#pragma once
// A front end that shows nothing and asks no one: for runs whose steps are reported otherwise
// (undo), for benchmarks and for tests. Its answers are fixed when it is made.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "run/run_front_end.h"

namespace kvx {

class QuietFrontEnd : public RunFrontEnd {
 public:
  // `esr`: the ESR file named when asked (none cancels); `ok`: the answer to every OK-or-Cancel.
  explicit QuietFrontEnd(std::optional<std::filesystem::path> esr = std::nullopt, bool ok = false)
      : esr_(std::move(esr)), ok_(ok) {}
  std::optional<std::filesystem::path> AskEsrFileName(const std::filesystem::path&) override {
    return esr_;
  }
  bool AskOkCancel(const std::string&) override { return ok_; }
  void ShowError(const std::string&) override {}
  void ShowInfo(const std::string&) override {}
  void ProgressStart(int) override {}
  void ProgressSet(int) override {}
  void ProgressEnd() override {}
  void RefreshList() override {}

 private:
  std::optional<std::filesystem::path> esr_;
  bool ok_;
};

}  // namespace kvx
