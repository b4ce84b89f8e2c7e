#pragma once
// Runs the kvx program built with the tests and gathers what it printed and its exit status.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kvx::test {

struct KvxResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs kvx with the arguments (passed as they are, no shell) and `input` on standard input.
KvxResult RunKvx(const std::vector<std::string>& args, const std::string& input = "");

// One call of kvx: its arguments and standard input.
struct KvxCall {
  std::vector<std::string> args;
  std::string input;
};

// Starts every call before waiting for any, so that they run at the same time; the results in the
// calls' order.
std::vector<KvxResult> RunKvxAtOnce(const std::vector<KvxCall>& calls);

// Starts kvx without waiting for it, its standard input from `input` (none when empty), its
// output going nowhere; the caller waits for the process.
pid_t StartKvx(const std::vector<std::string>& args, const std::filesystem::path& input = {});

}  // namespace kvx::test
