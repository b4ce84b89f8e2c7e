#include "export/search_string.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/upper_text.h"

namespace kvx {
namespace {

std::optional<std::size_t> Search(const std::vector<std::string>& utf8Items,
                                  std::optional<std::size_t> selected, const std::string& typed) {
  std::vector<std::string> items;
  for (const auto& s : utf8Items) items.push_back(Utf8ToCp1251(s));
  return SearchString(items.size(), selected, UpperText(Utf8ToCp1251(typed)),
                      [&items](std::size_t i) -> std::string_view { return items[i]; });
}

TEST(SearchString, FindsFromTheSelectionOnThenWrapsAround) {
  const std::vector<std::string> items = {"Abba", "Beta", "alpha", "Bravo", "Ёлка", "ёж"};
  struct Case {
    std::optional<std::size_t> selected;
    std::string typed;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {std::nullopt, "a", 0},                 // nothing selected: from the top
      {1, "a", 2},                            // from the selection on, ignoring case
      {3, "a", 0},                            // past the last item, from the top again
      {1, "b", std::nullopt},                 // the selected item itself matches: no change
      {3, "БР", std::nullopt},                // nothing matches
      {0, "ЁЛ", 4},                           // Cyrillic, ё against Ё
      {5, "ё", std::nullopt},                 // "ёж" is selected and matches
      {std::nullopt, "", 0},                  // empty text, nothing selected: the first item
      {2, "", std::nullopt},                  // empty text matches the selected item
      {std::nullopt, "abbax", std::nullopt},  // an item shorter than the text never matches
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Search(items, c.selected, c.typed), c.expected)
        << "typed '" << c.typed << "' from " << (c.selected ? int(*c.selected) : -1);
  }
}

TEST(SearchString, EmptyListFindsNothing) {
  EXPECT_EQ(Search({}, std::nullopt, "a"), std::nullopt);
  EXPECT_EQ(Search({}, std::nullopt, ""), std::nullopt);
}

}  // namespace
}  // namespace kvx
