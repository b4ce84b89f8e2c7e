#include "platform/input_file.h"

#include <utility>

namespace kvx::platform {

// Closing is the system's; owning the handle is the same on every system.
InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      opening_(std::exchange(other.opening_, Opening::Failed)),
      error_(other.error_),
      facts_(other.facts_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    opening_ = std::exchange(other.opening_, Opening::Failed);
    error_ = other.error_;
    facts_ = other.facts_;
  }
  return *this;
}

std::optional<std::string> InputFile::ReadAll() const {
  // Sized from the start; a file that grew meanwhile, or one that tells no size (those under
  // /proc), is read on until a read comes back short.
  constexpr std::size_t kMore = 64 * 1024;
  std::string bytes(static_cast<std::size_t>(size()), '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) bytes.resize(got + kMore);
    const std::optional<std::size_t> n = ReadAt(got, bytes.data() + got, bytes.size() - got);
    if (!n) return std::nullopt;
    got += *n;
    if (got < bytes.size()) break;
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace kvx::platform
