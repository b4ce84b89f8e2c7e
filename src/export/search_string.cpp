/*
 * Finds the next list item whose start matches typed upper-case text, searching in a circle from
 * the selection.
 */
#include "export/search_string.h"

#include "common/upper_text.h"

namespace kvx {
namespace {

bool StartsWithUpper(std::string_view item, std::string_view upperText) {
  if (item.size() < upperText.size()) return false;  // compared whole, it cannot be equal
  for (std::size_t k = 0; k < upperText.size(); ++k)
    if (UpperChar(item[k]) != upperText[k]) return false;
  return true;
}

}  // namespace

std::optional<std::size_t> SearchString(std::size_t count, std::optional<std::size_t> selected,
                                        std::string_view upperText, const ItemText& itemAt) {
  // A selection past the end counts as none: with count 5 and selected 7, the search starts at 0.
  const std::size_t start = selected && *selected < count ? *selected : 0;
  for (std::size_t n = 0; n < count; ++n) {
    const std::size_t i = (start + n) % count;
    if (!StartsWithUpper(itemAt(i), upperText)) continue;
    // The search starts at the selection, so a match there means the selection stays where it is.
    if (selected && *selected == i) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

}  // namespace kvx
