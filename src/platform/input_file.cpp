#include "platform/input_file.h"

namespace kvx::platform {

std::optional<std::string> InputFile::ReadAll() const {
  std::string bytes(static_cast<std::size_t>(size()), '\0');
  const std::optional<std::size_t> got = ReadAt(0, bytes.data(), bytes.size());
  if (!got) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

}  // namespace kvx::platform
