/*
 * Trims spaces, drops one leading plus, then needs std::from_chars to consume every remaining
 * byte.
 */
#include "common/number_text.h"

#include <charconv>
#include <system_error>

namespace kvx {

std::optional<double> ParseNumberText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // std::from_chars refuses a leading "+", so one is stripped here; "++1" still fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace kvx
