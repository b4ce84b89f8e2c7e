#include "base/paradox/paradox_code_page.h"

#include <iconv.h>

#include <string>

#include "common/cp1251.h"

namespace kvx::paradox {
namespace {

// Converts one character with `cd`; nullopt when it has no counterpart.
std::optional<std::string> convertOne(iconv_t cd, std::string in) {
  char out[8];
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out;
  std::size_t outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft)
    return std::nullopt;
  return std::string(out, static_cast<std::size_t>(outPtr - out));
}

}  // namespace

std::optional<CodePageTexts> CodePageTexts::For(std::uint16_t codePage) {
  CodePageTexts t;
  t.codePage_ = codePage;
  for (int b = 0; b < 256; ++b) t.to1251_[b] = t.from1251_[b] = static_cast<char>(b);
  if (codePage == 1251) return t;
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t toUnits = iconv_open("UTF-16LE", name.c_str());
  if (toUnits == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  iconv_t fromUnits = iconv_open(name.c_str(), "UTF-16LE");
  if (fromUnits == reinterpret_cast<iconv_t>(-1)) {
    iconv_close(toUnits);
    return std::nullopt;
  }
  t.identity_ = false;
  for (int b = 0x80; b < 256; ++b) {
    auto units = convertOne(toUnits, std::string(1, static_cast<char>(b)));
    t.to1251_[b] =
        units && units->size() == 2
            ? Cp1251FromUnit(static_cast<char16_t>(static_cast<unsigned char>((*units)[0]) |
                                                   (static_cast<unsigned char>((*units)[1]) << 8)))
            : '?';
    const std::u16string unit = Cp1251ToUtf16(std::string(1, static_cast<char>(b)));
    std::string le;
    for (char16_t u : unit) {
      le.push_back(static_cast<char>(u & 0xFF));
      le.push_back(static_cast<char>(u >> 8));
    }
    auto back = convertOne(fromUnits, le);
    t.from1251_[b] = back && back->size() == 1 ? (*back)[0] : '?';
  }
  iconv_close(toUnits);
  iconv_close(fromUnits);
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
