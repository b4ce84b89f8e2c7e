#pragma once
// Reading and writing a file whole, the one way every part of the program does it.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "fileops/file_result.h"

namespace kvx {

struct WholeFileRead {
  bool followLinks = true;  // false: a link in the file's place is refused
  // A larger file is refused (EFBIG) without being read.
  std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
};

// A file's bytes, or why they could not be read.
struct FileBytes {
  std::string bytes;
  FileResult result;

  explicit operator bool() const { return static_cast<bool>(result); }
};

// The bytes of the regular file `file`. A pipe, a device or a folder in its place is refused
// (never waited on).
FileBytes ReadWholeFile(const std::filesystem::path& file, const WholeFileRead& how = {});

// Makes `file` hold exactly `bytes`, flushed to disk: built under the temporary name `side` and
// renamed over `file` in one step, so that `file` is never seen cut off; `side` is gone afterwards.
FileResult WriteWholeFile(const std::filesystem::path& file, const std::filesystem::path& side,
                          std::string_view bytes);

// Writes all of `bytes` to the open descriptor `fd` at its offset.
FileResult WriteAll(int fd, std::string_view bytes);

}  // namespace kvx
