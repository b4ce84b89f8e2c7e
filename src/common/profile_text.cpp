/*
 * Reading goes through ParseProfileLine, which trims, classifies and unquotes a single line, with
 * names matched byte by byte through UpperChar's case fold. Writing goes through the Append
 * helpers, which blank out line breaks so that each call adds exactly one line. Integers are
 * parsed by hand so that the 32-bit limits are checked digit by digit.
 */
#include "common/profile_text.h"

#include <limits>

#include "common/upper_text.h"

namespace kvx {
namespace {

// LF is no blank here, because lines reach the parser already split at LF.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view unblank(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

void appendClean(std::string& out, std::string_view text) {
  for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ProfileLine ParseProfileLine(std::string_view raw) {
  ProfileLine line;
  std::string_view text = unblank(raw);
  if (text.empty() || text.front() == ';') return line;
  if (text.front() == '[') {
    std::string_view name = text.substr(1);
    // A missing "]" keeps the rest of the line as the name: "[abc" names section abc.
    name = name.substr(0, name.find(']'));
    line.kind = ProfileLine::Kind::kSection;
    line.name = unblank(name);
    return line;
  }
  std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return line;
  std::string_view name = unblank(text.substr(0, eq));
  if (name.empty()) return line;
  std::string_view value = unblank(text.substr(eq + 1));
  // Quotes come off only when both ends match: "'a" stays as it is, and a value of two double
  // quotes becomes empty.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  line.kind = ProfileLine::Kind::kKey;
  line.name = name;
  // The cut comes after unquoting, so the limit counts only the bytes inside the quotes.
  line.value = value.substr(0, kProfileValueMax);
  return line;
}

bool ProfileNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

std::optional<std::int32_t> ParseProfileInteger(std::string_view value) {
  std::size_t i = 0;
  bool negative = false;
  // The sign is taken before the base prefix, so "-0x10" and "-$10" are accepted.
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  int base = 10;
  if (i < value.size() && value[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < value.size() && value[i] == '0' &&
             (value[i + 1] == 'x' || value[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A text that is empty, or is only a sign or a prefix, is refused.
  if (i == value.size()) return std::nullopt;
  // Hexadecimal reaches 0xFFFFFFFF (the bit pattern of a negative number), decimal the range.
  const std::uint64_t limit =
      base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t n = 0;
  for (; i < value.size(); ++i) {
    int d = base == 16 ? hexDigit(value[i])
                       : (value[i] >= '0' && value[i] <= '9' ? value[i] - '0' : -1);
    if (d < 0) return std::nullopt;
    n = n * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Checking after each digit keeps n at most limit*16+15, far inside 64 bits.
    if (n > limit) return std::nullopt;
  }
  // "-2147483648" gives n 0x80000000, which negates to itself and casts to INT32_MIN; "$FFFFFFFF"
  // and "-$1" both give -1.
  auto bits = static_cast<std::uint32_t>(n);
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

void AppendSectionLine(std::string& out, std::string_view section) {
  out += '[';
  appendClean(out, section);
  out += "]\r\n";
}

void AppendKeyLine(std::string& out, std::string_view key, std::string_view value) {
  appendClean(out, key);
  out += '=';
  appendClean(out, value);
  out += "\r\n";
}

}  // namespace kvx
