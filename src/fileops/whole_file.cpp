/*
 * Reads a file whole through platform::InputFile and turns each failure into a FileResult: the
 * open's own error, EFBIG for a size above how.largest, or EIO when the read fails.
 */
#include "fileops/whole_file.h"

#include <cerrno>
#include <optional>

#include "platform/input_file.h"

namespace kvx {

FileBytes ReadWholeFile(const std::filesystem::path& file, const WholeFileRead& how) {
  FileBytes out;
  const platform::InputFile in(file, how.followLinks);
  if (!in) {
    out.result = FileResult(in.error());
    return out;
  }
  if (in.size() > how.largest) {
    out.result = FileResult::Failure(EFBIG);
    return out;
  }
  std::optional<std::string> bytes = in.ReadAll();
  if (!bytes) {
    out.result = FileResult::Failure(EIO);
    return out;
  }
  out.bytes = std::move(*bytes);
  return out;
}

}  // namespace kvx
