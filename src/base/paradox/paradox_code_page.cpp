/*
 * Builds two 256-entry byte tables for a code page, one into CP1251 and one back, so each
 * conversion is one lookup per byte and keeps the text's length. CP1251 itself stays marked as
 * identity, and its texts are copied unchanged.
 */
#include "base/paradox/paradox_code_page.h"

#include <string>

#include "common/code_pages.h"
#include "common/cp1251.h"

namespace kvx::paradox {

std::optional<CodePageTexts> CodePageTexts::For(std::uint16_t codePage) {
  CodePageTexts t;
  t.codePage_ = codePage;
  // Bytes below 0x80 map to themselves in both directions. Only the upper half is refilled from
  // the code page below, and for 1251 nothing is refilled.
  for (int b = 0; b < 256; ++b) t.to1251_[b] = t.from1251_[b] = static_cast<char>(b);
  if (codePage == 1251) return t;
  const CodePageTable* table = FindCodePage(codePage);
  if (table == nullptr) return std::nullopt;
  t.identity_ = false;
  for (int b = 0x80; b < 256; ++b) {
    const char16_t unit = table->upper[b - 0x80];
    // A zero unit in the code page's upper table means that byte has no character, so it reads as
    // '?' in CP1251.
    t.to1251_[b] = unit != 0 ? Cp1251FromUnit(unit) : '?';
    // The byte of the same character in the code page; the upper half is searched, as a
    // character beyond ASCII never sits in the lower one.
    const char16_t wanted = Cp1251ToUtf16(std::string(1, static_cast<char>(b))).front();
    // A CP1251 character that the search below does not find in the code page stays '?'.
    t.from1251_[b] = '?';
    for (int c = 0; c < 128; ++c)
      if (table->upper[c] == wanted) {
        t.from1251_[b] = static_cast<char>(0x80 + c);
        break;
      }
  }
  return t;
}

std::string CodePageTexts::ToCp1251(std::string_view text) const {
  if (identity_) return std::string(text);
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    out[i] = to1251_[static_cast<unsigned char>(text[i])];
  return out;
}

std::string CodePageTexts::FromCp1251(std::string_view text) const {
  if (identity_) return std::string(text);
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    out[i] = from1251_[static_cast<unsigned char>(text[i])];
  return out;
}

}  // namespace kvx::paradox
