#pragma once
// The prefix search of the two browser lists: typed text against the list's items.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace kvx {

// The CP1251 text of item i.
using ItemText = std::function<std::string_view(std::size_t)>;

// Looks from `selected` (or from 0 when nothing is selected) to the last item, then from the
// first up to the selection, for the first item whose first |upperText| characters, upper-cased
// with UpperText, equal `upperText` (an item shorter than that is compared whole). Gives the item
// to select, or nullopt when nothing matches or the match is the selected item itself.
std::optional<std::size_t> SearchString(std::size_t count, std::optional<std::size_t> selected,
                                        std::string_view upperText, const ItemText& itemAt);

}  // namespace kvx
