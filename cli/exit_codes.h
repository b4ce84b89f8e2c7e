#pragma once

namespace kvx::cli {

// 0 done; 1 the operation said no; 2 wrong usage; 3 an error, its message on standard error.
enum ExitCode { kExitDone = 0, kExitNo = 1, kExitUsage = 2, kExitError = 3 };

// Raised by a command to end with a status other than kExitDone without an error message.
struct ExitWith {
  int code;
};

}  // namespace kvx::cli
