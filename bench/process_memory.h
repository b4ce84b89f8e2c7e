#pragma once
// The benchmark process's own memory, from /proc (Linux): what a step adds to the peak.

#include <fstream>
#include <string>

namespace kvx::bench {

// A figure of /proc/self/status in kB ("VmHWM:", "VmRSS:"); 0 when it is not there.
inline long StatusKb(const char* key) {
  const std::string prefix(key);
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return 0;
}
// The process's peak resident memory in kB since the last reset.
inline long PeakKb() { return StatusKb("VmHWM:"); }
// The process's resident memory in kB now.
inline long ResidentKb() { return StatusKb("VmRSS:"); }
// Starts a new peak at the present size (Linux 4.0 and later).
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace kvx::bench
