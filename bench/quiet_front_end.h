#pragma once
// A front end for benchmarks: answers yes, names a fixed ESR file (or none), shows nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "run/run_front_end.h"

namespace kvx::bench {

class QuietFrontEnd : public RunFrontEnd {
 public:
  explicit QuietFrontEnd(std::optional<std::filesystem::path> esr = std::nullopt)
      : esr_(std::move(esr)) {}
  std::optional<std::filesystem::path> AskEsrFileName(const std::filesystem::path&) override {
    return esr_;
  }
  bool AskOkCancel(const std::string&) override { return true; }
  void ShowError(const std::string&) override {}
  void ShowInfo(const std::string&) override {}
  void ProgressStart(int) override {}
  void ProgressSet(int) override {}
  void ProgressEnd() override {}
  void RefreshList() override {}

 private:
  std::optional<std::filesystem::path> esr_;
};

}  // namespace kvx::bench
