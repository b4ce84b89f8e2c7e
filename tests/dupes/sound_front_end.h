#pragma once
// A front end for the sound runs: records the gauge.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run/run_front_end.h"

namespace kvx::test {

class GaugeFrontEnd : public RunFrontEnd {
 public:
  std::optional<std::filesystem::path> AskEsrFileName(const std::filesystem::path&) override {
    return std::nullopt;
  }
  bool AskOkCancel(const std::string&) override { return false; }
  void ShowError(const std::string&) override {}
  void ShowInfo(const std::string&) override {}
  void ProgressStart(int max) override { maximum = max; }
  void ProgressSet(int position) override { positions.push_back(position); }
  void ProgressEnd() override {}
  void RefreshList() override {}

  int maximum = -1;
  std::vector<int> positions;
};

}  // namespace kvx::test
