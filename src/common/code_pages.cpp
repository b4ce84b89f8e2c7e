/*
 * Finds a code page's table by binary search, so CodePageTables() must keep its entries sorted by
 * ascending code page.
 */
#include "common/code_pages.h"

#include <algorithm>

namespace kvx {

const CodePageTable* FindCodePage(std::uint16_t codePage) {
  const std::span<const CodePageTable> tables = CodePageTables();
  auto it = std::lower_bound(
      tables.begin(), tables.end(), codePage,
      [](const CodePageTable& t, std::uint16_t page) { return t.codePage < page; });
  // lower_bound gives the first entry not below the page; only an exact match is returned.
  return it != tables.end() && it->codePage == codePage ? &*it : nullptr;
}

}  // namespace kvx
