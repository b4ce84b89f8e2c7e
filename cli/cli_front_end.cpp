/*
 * Answers a run's questions from preset CliAnswers and prints its messages, plus a text progress
 * bar, to the given streams. Every message first calls ClearBar so it does not land on a
 * half-drawn bar line, and each message is kept in messages_ in order. ProgressStart arms the bar
 * only if the constructor allowed it, ProgressSet redraws it, and ProgressEnd clears and disarms
 * it.
 */
#include "cli_front_end.h"

#include <iostream>
#include <stdexcept>

#include "platform/platform.h"
#include "preflight_output.h"

namespace kvx::cli {
namespace {

constexpr int kBarCells = 40;

}  // namespace

bool OnMissingIsOk(const std::string& answer) {
  if (answer == "skip") return true;
  if (answer == "stop") return false;
  throw std::invalid_argument("--on-missing: ожидается skip или stop, а не " + answer);
}

CliFrontEnd::CliFrontEnd(CliAnswers answers)
    : CliFrontEnd(std::move(answers), std::cout, std::cerr, platform::StandardErrorIsTerminal()) {}

CliFrontEnd::CliFrontEnd(CliAnswers answers, std::ostream& out, std::ostream& err, bool progressBar)
    : answers_(std::move(answers)), out_(out), err_(err), progressBar_(progressBar) {}

std::optional<std::filesystem::path> CliFrontEnd::AskEsrFileName(const std::filesystem::path&) {
  return answers_.esrFile;
}

bool CliFrontEnd::AskOkCancel(const std::string& message) {
  ClearBar();
  messages_.push_back(message);
  err_ << message << (answers_.okOnQuestions ? " (пропущено)" : " (остановлено)") << '\n';
  return answers_.okOnQuestions;
}

void CliFrontEnd::ShowError(const std::string& message) {
  ClearBar();
  messages_.push_back(message);
  err_ << message << '\n';
}

void CliFrontEnd::ShowInfo(const std::string& message) {
  ClearBar();
  messages_.push_back(message);
  (answers_.infoToStdout ? out_ : err_) << message << '\n';
}

void CliFrontEnd::ShowPreflight(const Preflight& check) {
  ClearBar();
  PrintPreflight(check, err_);
}

void CliFrontEnd::ProgressStart(int maximum) {
  maximum_ = maximum;
  position_ = 0;
  drawnCells_ = -1;
  // Setting drawn cells to -1 makes the first DrawBar draw, even at zero cells.
  barShown_ = progressBar_;
  DrawBar();
}

void CliFrontEnd::ProgressSet(int position) {
  position_ = position;
  DrawBar();
}

void CliFrontEnd::ProgressEnd() {
  ClearBar();
  barShown_ = false;
}

void CliFrontEnd::ClearBar() {
  if (!barShown_ || drawnCells_ < 0) return;
  err_ << '\r' << std::string(kBarCells + 24, ' ') << '\r' << std::flush;
  drawnCells_ = -1;
}

void CliFrontEnd::DrawBar() {
  if (!barShown_) return;
  // Widening to long long keeps position × 40 from overflowing int: position 2500 of 10000 gives
  // 2500×40/10000 = 10 cells. A maximum of zero or less draws no cells rather than dividing by
  // zero.
  int cells =
      maximum_ > 0 ? static_cast<int>(static_cast<long long>(position_) * kBarCells / maximum_) : 0;
  // The clamp keeps a position past the maximum from asking for more '#' than cells and a negative
  // count of spaces.
  if (cells > kBarCells) cells = kBarCells;
  // Redrawing only when a cell fills keeps a run over many songs from spending time on stderr.
  if (cells == drawnCells_) return;
  drawnCells_ = cells;
  err_ << "\r[" << std::string(cells, '#') << std::string(kBarCells - cells, ' ') << "] "
       << position_ << '/' << maximum_ << std::flush;
}

}  // namespace kvx::cli
