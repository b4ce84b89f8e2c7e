/*
 * Checks that AnswerCommandLine prints the version or help and returns status 0 before any window
 * opens, also when -h follows a toolkit option and its value. Other arguments are left to the
 * window, so no status comes back and nothing is printed.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/version.h"

namespace kvx::app {
namespace {

TEST(CommandLine, VersionAndHelpAnswerBeforeTheWindowOpens) {
  struct Case {
    std::vector<const char*> args;
    bool answered;
    std::string starts;
  };
  const std::string version = "kvexchange " + std::string(ProgramVersion()) + "\n";
  const Case cases[] = {
      {{"kvexchange", "--version"}, true, version},
      {{"kvexchange", "--help"}, true, std::string(kWindowSummary) + "\n"},
      {{"kvexchange", "-platform", "offscreen", "-h"}, true, std::string(kWindowSummary)},
      {{"kvexchange"}, false, ""},
      {{"kvexchange", "--grab", "w.png"}, false, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    // A status comes back only when the command line was answered; value_or(0) also checks that an
    // answer is always success.
    const auto status = AnswerCommandLine(static_cast<int>(c.args.size()), c.args.data(), out);
    EXPECT_EQ(status.has_value(), c.answered) << c.args.back();
    EXPECT_EQ(status.value_or(0), 0);
    // Only the start of the output is compared, so help text may go on beyond the summary.
    EXPECT_EQ(out.str().substr(0, c.starts.size()), c.starts) << c.args.back();
  }
}

}  // namespace
}  // namespace kvx::app
