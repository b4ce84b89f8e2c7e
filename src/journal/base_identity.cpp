/*
 * Reads the base's identity file, 32 lowercase hex digits and a newline, and makes it when
 * missing. The new identity is written to a side file named by the process id, then linked, or
 * else copied, to the identity's name. The identity file is then read back, so whichever process
 * placed it first decides the result.
 */
#include "journal/base_identity.h"

#include <cerrno>
#include <random>
#include <stdexcept>

#include "fileops/file_ops.h"
#include "platform/input_file.h"
#include "platform/platform.h"

namespace kvx {
namespace {

constexpr std::size_t kIdentityDigits = 32;

fs::path IdentityFileOf(const fs::path& baseFolder) { return baseFolder / kBaseIdentityFileName; }

std::string NewIdentity() {
  static const char kDigits[] = "0123456789abcdef";
  std::random_device random;
  std::string id;
  while (id.size() < kIdentityDigits) {
    std::uint32_t bits = random();
    // Each random 32-bit draw gives 8 hex digits, lowest four bits first; four draws fill the 32.
    for (int i = 0; i < 8; ++i, bits >>= 4) id += kDigits[bits & 15];
  }
  return id;
}

}  // namespace

std::optional<std::string> ReadBaseIdentity(const fs::path& baseFolder) {
  const fs::path file = IdentityFileOf(baseFolder);
  const std::runtime_error damaged("Повреждён файл отметки базы " + file.string());
  const platform::InputFile input(file, false);
  if (input.opening() == platform::InputFile::Opening::Missing) return std::nullopt;
  // One byte more than a valid file holds: a 33-byte file reads 33, while a longer one reads 34
  // and is refused.
  char text[kIdentityDigits + 2];
  if (input.ReadAt(0, text, sizeof text) != kIdentityDigits + 1 || text[kIdentityDigits] != '\n')
    throw damaged;
  std::string id(text, kIdentityDigits);
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) throw damaged;
  return id;
}

std::string BaseIdentity(const fs::path& baseFolder) {
  FileOps& ops = RealFileOps();
  if (auto id = ReadBaseIdentity(baseFolder)) return *id;
  const fs::path file = IdentityFileOf(baseFolder);
  // Written whole under a name of its own, then given the identity's name only if that is still
  // free: a second process making one at the same time ends up with the first one's.
  const fs::path side = baseFolder / ("." + std::string(kBaseIdentityFileName) + "." +
                                      std::to_string(platform::CurrentProcessId()));
  const bool written = static_cast<bool>(ops.WriteFile(side, NewIdentity() + "\n"));
  const bool placed =
      written && (ops.LinkFile(side, file, false) || ops.CopyFile(side, file, false));
  // The side file is removed whether or not placing it worked.
  if (written) ops.Remove(side);
  if (placed && !ops.FlushFileSystem(file))
    throw std::runtime_error("Не удаётся записать файл отметки базы " + file.string());
  // Read back rather than returned, since another process may have placed its identity first.
  if (auto id = ReadBaseIdentity(baseFolder)) return *id;
  throw std::runtime_error("Не удаётся создать файл отметки базы " + file.string());
}

}  // namespace kvx
