#include "base/russian_collation.h"

#include <array>
#include <cstring>

namespace kvx {
namespace {

// Upper and lower case of each Cyrillic letter of CP1251, in sorting order.
constexpr unsigned char kCyrillic[][2] = {
    {0xC0, 0xE0}, {0xC1, 0xE1}, {0xC2, 0xE2}, {0xC3, 0xE3}, {0x81, 0x83},  // А Б В Г Ѓ
    {0xA5, 0xB4}, {0xC4, 0xE4}, {0x80, 0x90}, {0xC5, 0xE5}, {0xA8, 0xB8},  // Ґ Д Ђ Е Ё
    {0xAA, 0xBA}, {0xC6, 0xE6}, {0xC7, 0xE7}, {0xBD, 0xBE}, {0xC8, 0xE8},  // Є Ж З Ѕ И
    {0xB2, 0xB3}, {0xAF, 0xBF}, {0xC9, 0xE9}, {0xA3, 0xBC}, {0xCA, 0xEA},  // І Ї Й Ј К
    {0x8D, 0x9D}, {0xCB, 0xEB}, {0x8A, 0x9A}, {0xCC, 0xEC}, {0xCD, 0xED},  // Ќ Л Љ М Н
    {0x8C, 0x9C}, {0xCE, 0xEE}, {0xCF, 0xEF}, {0xD0, 0xF0}, {0xD1, 0xF1},  // Њ О П Р С
    {0xD2, 0xF2}, {0x8E, 0x9E}, {0xD3, 0xF3}, {0xA1, 0xA2}, {0xD4, 0xF4},  // Т Ћ У Ў Ф
    {0xD5, 0xF5}, {0xD6, 0xF6}, {0xD7, 0xF7}, {0x8F, 0x9F}, {0xD8, 0xF8},  // Х Ц Ч Џ Ш
    {0xD9, 0xF9}, {0xDA, 0xFA}, {0xDB, 0xFB}, {0xDC, 0xFC}, {0xDD, 0xFD},  // Щ Ъ Ы Ь Э
    {0xDE, 0xFE}, {0xDF, 0xFF},                                            // Ю Я
};

// Sorting weight of each byte: other characters keep their code (below 256), digits come next,
// then Latin, then Cyrillic letters.
constexpr std::array<unsigned short, 256> makeWeights() {
  std::array<unsigned short, 256> w{};
  for (int b = 0; b < 256; ++b) w[b] = static_cast<unsigned short>(b);
  for (int d = 0; d < 10; ++d) w['0' + d] = static_cast<unsigned short>(256 + d);
  for (int l = 0; l < 26; ++l) {
    w['A' + l] = static_cast<unsigned short>(300 + l);
    w['a' + l] = static_cast<unsigned short>(300 + l);
  }
  unsigned short next = 400;
  for (const auto& pair : kCyrillic) {
    w[pair[0]] = next;
    w[pair[1]] = next;
    ++next;
  }
  return w;
}

constexpr std::array<unsigned short, 256> kWeights = makeWeights();

}  // namespace

int CompareRussian(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    int wa = kWeights[static_cast<unsigned char>(a[i])];
    int wb = kWeights[static_cast<unsigned char>(b[i])];
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int bytes = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

}  // namespace kvx
