#pragma once
// A file open for reading at any offset, through the system's own calls: the one way the program
// reads tables, journals, tags and songs in place.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace kvx::platform {

class InputFile {
 public:
  enum class Opening { Opened, Missing, NotAFile, Failed };

  // Opens the regular file `path`. A pipe, device or folder there is refused, never waited on;
  // with `followLinks` false, so is a link.
  explicit InputFile(const std::filesystem::path& path, bool followLinks = true);
  // Nothing open.
  InputFile() = default;
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool ok() const { return opening_ == Opening::Opened; }
  explicit operator bool() const { return ok(); }
  // How the open went: Missing when nothing has that name (or a folder on its way is missing).
  Opening opening() const { return opening_; }
  // Why it did not open, in the portable error numbers (ENOENT, EISDIR for a folder, EINVAL for
  // another thing that is no file, ELOOP for a refused link); empty once open.
  const std::error_code& error() const { return error_; }
  // The file as it was when opened.
  const FileFacts& facts() const { return facts_; }
  std::uint64_t size() const { return facts_.size; }
  // The size now, for a file that grows while read; 0 when it cannot be told.
  std::uint64_t SizeNow() const;

  // Up to `length` bytes at `offset` into `into`: their count, fewer only at the file's end;
  // nullopt on a read error.
  std::optional<std::size_t> ReadAt(std::uint64_t offset, char* into, std::size_t length) const;
  // The whole file, read on to its end when it grew since it was opened; nullopt on a read error.
  std::optional<std::string> ReadAll() const;
  // Tells the system the file will be read from its start to its end.
  void ExpectSequentialReading() const;
  // Another open of the file holds its writer's lock (WriterLock).
  bool WriterLockHeld() const;

 private:
  void close();

  std::intptr_t handle_ = -1;
  Opening opening_ = Opening::Failed;
  std::error_code error_;
  FileFacts facts_;
};

}  // namespace kvx::platform
