#pragma once
// Numbers held as text in a song table's text columns.

#include <optional>
#include <string_view>

namespace kvx {

// A number written as text (blanks around it and a leading "+" allowed), or nullopt; "" and
// "12abc" are no numbers. Independent of the locale, as the window may set one.
std::optional<double> ParseNumberText(std::string_view text);

}  // namespace kvx
