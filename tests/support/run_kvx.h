#pragma once
// Runs the kvx program built with the tests and gathers what it printed and its exit status.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvx::test {

struct KvxResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Bounds for a run that, when faulty, could fill the machine's memory or never end.
struct KvxLimits {
  // Of its address space; 0 for none. Not applied in a build with AddressSanitizer, whose
  // reservations are far larger than what a program uses.
  std::uint64_t memoryBytes = 0;
  unsigned seconds = 0;  // killed (exit code -1) after this long; 0 for never
};

// Runs kvx with the arguments (passed as they are, no shell) and `input` on standard input.
KvxResult RunKvx(const std::vector<std::string>& args, const std::string& input = "",
                 const KvxLimits& limits = {});

// One call of kvx: its arguments, standard input and bounds.
struct KvxCall {
  std::vector<std::string> args;
  std::string input;
  KvxLimits limits = {};
};

// Starts every call before waiting for any, so that they run at the same time; the results in the
// calls' order.
std::vector<KvxResult> RunKvxAtOnce(const std::vector<KvxCall>& calls);

// Starts kvx without waiting for it, its standard input from `input` (none when empty), its
// output going nowhere; the caller waits for the process.
pid_t StartKvx(const std::vector<std::string>& args, const std::filesystem::path& input = {});

}  // namespace kvx::test
