#pragma once
// The single-byte code page of a Paradox table's texts, converted to and from the core's CP1251
// by byte tables. A character the other side lacks becomes "?".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvx::paradox {

// The DOS code page assumed for tables whose header names none (866: Cyrillic DOS).
inline constexpr std::uint16_t kDefaultDosCodePage = 866;

class CodePageTexts {
 public:
  // The conversion for `codePage`; nullopt for a code page that is not a single-byte one known to
  // FindCodePage.
  static std::optional<CodePageTexts> For(std::uint16_t codePage);

  std::uint16_t codePage() const { return codePage_; }
  std::string ToCp1251(std::string_view text) const;
  std::string FromCp1251(std::string_view text) const;

 private:
  std::uint16_t codePage_ = 1251;
  bool identity_ = true;
  std::array<char, 256> to1251_{};
  std::array<char, 256> from1251_{};
};

}  // namespace kvx::paradox
