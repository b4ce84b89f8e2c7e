#include "platform/input_file.h"

#include <utility>

namespace kvx::platform {

// Closing is the system's; owning the handle is the same on every system.
InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      opening_(std::exchange(other.opening_, Opening::Failed)),
      facts_(other.facts_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    opening_ = std::exchange(other.opening_, Opening::Failed);
    facts_ = other.facts_;
  }
  return *this;
}

std::optional<std::string> InputFile::ReadAll() const {
  std::string bytes(static_cast<std::size_t>(size()), '\0');
  const std::optional<std::size_t> got = ReadAt(0, bytes.data(), bytes.size());
  if (!got) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

}  // namespace kvx::platform
