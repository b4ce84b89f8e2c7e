#pragma once
// What a file operation reports: success, or the system's error that stopped it, so that a user
// learns why a copy failed and a test can tell one cause from another.

#include <string>
#include <system_error>

namespace kvx {

class FileResult {
 public:
  // Success.
  FileResult() = default;
  // A failure with the system's error `error`; a zero code is taken as an input/output error.
  explicit FileResult(std::error_code error);

  // A failure with the system's error number `code` (0: an input/output error).
  static FileResult Failure(int code);
  // A failure with the error number the last system call left.
  static FileResult LastError();
  // Success when `ok`, else LastError().
  static FileResult Check(bool ok);

  explicit operator bool() const { return !error_; }
  const std::error_code& error() const { return error_; }
  // Why it failed, in Russian ("нет места на диске"); empty on success.
  std::string Cause() const;

 private:
  std::error_code error_;
};

// The Russian text of the system's error `error`: the common causes by name, any other with its
// number and the system's own message.
std::string SystemErrorText(const std::error_code& error);

// `text` followed by ": " and the cause of the failed `result`; `text` alone on success.
std::string WithCause(std::string text, const FileResult& result);

}  // namespace kvx
