/*
 * Checks that ExportList::DeleteIndexes leaves the same list as calling DeleteFromList for each
 * given index from the highest down. The cases cover empty, full and out-of-range index sets, and
 * the test also checks that removed paths are forgotten.
 */
#include <gtest/gtest.h>

#include "export/export_list.h"

namespace kvx {
namespace {

ExportList ListOf(int n) {
  ExportList list;
  for (int i = 0; i < n; ++i) {
    TSongItem item;
    item.Path = "\\S" + std::to_string(i) + ".MP3";
    list.InsertInList(item);
  }
  return list;
}

std::vector<std::string> Paths(const ExportList& list) {
  std::vector<std::string> paths;
  for (const auto& item : list.items()) paths.push_back(item.Path.str());
  return paths;
}

TEST(ExportListDeleteIndexes, SameAsDeletingOneByOneFromTheBottom) {
  const std::vector<std::vector<std::size_t>> cases = {
      {}, {0}, {4}, {1, 3}, {0, 1, 2, 3, 4}, {2, 3}, {0, 4}, {4, 9}, {7}};
  for (const auto& indexes : cases) {
    ExportList batch = ListOf(5), single = ListOf(5);
    batch.DeleteIndexes(indexes);
    // The cases are ascending, so reversing them deletes from the bottom and keeps each lower
    // index pointing at its original song; 7 and 9 lie past the five entries.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
      single.DeleteFromList(static_cast<std::int32_t>(*it));
    EXPECT_EQ(Paths(batch), Paths(single));
    for (std::size_t i : indexes) {
      if (i < 5) {
        EXPECT_FALSE(batch.Contains("\\S" + std::to_string(i) + ".MP3"));
      }
    }
  }
  ExportList list = ListOf(3);
  list.DeleteIndexes({1});
  TSongItem again;
  again.Path = "\\S1.MP3";
  EXPECT_TRUE(list.InsertInList(again));  // a removed path may be listed anew
}

}  // namespace
}  // namespace kvx
