#pragma once
// The system's iconv as an independent reference for the program's code page tables, where the
// system has it (not on Windows).

#if __has_include(<iconv.h>)
#define KVX_TEST_HAS_ICONV 1
#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kvx::test {

// `in` converted by iconv from `from` to `to`; nullopt when iconv refuses it or lacks either.
inline std::optional<std::string> IconvConvert(const std::string& from, const std::string& to,
                                               std::string in) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char out[16];
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out;
  std::size_t outLeft = sizeof out;
  // The final call hands over what a stateful converter (CP1258's, composing accents) holds back.
  const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok || inLeft != 0) return std::nullopt;
  return std::string(out, static_cast<std::size_t>(outPtr - out));
}

// The UTF-16 unit iconv gives for `byte` of `codePage`; 0 when it gives none or more than one.
inline char16_t IconvUnitOf(std::uint16_t codePage, unsigned char byte) {
  auto units = IconvConvert("CP" + std::to_string(codePage), "UTF-16LE",
                            std::string(1, static_cast<char>(byte)));
  if (!units || units->size() != 2) return 0;
  return static_cast<char16_t>(static_cast<unsigned char>((*units)[0]) |
                               (static_cast<unsigned char>((*units)[1]) << 8));
}

// The byte of `codePage` iconv gives for `unit`; nullopt when it has none.
inline std::optional<char> IconvByteOf(std::uint16_t codePage, char16_t unit) {
  std::string le{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  auto bytes = IconvConvert("UTF-16LE", "CP" + std::to_string(codePage), le);
  if (!bytes || bytes->size() != 1) return std::nullopt;
  return (*bytes)[0];
}

}  // namespace kvx::test
#endif
