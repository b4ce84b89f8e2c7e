#pragma once
// The export list: songs in the order they were added, no two with the same path (compared
// exactly, case included).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "export/song_item.h"

namespace kvx {

class ExportList {
 public:
  // Appends a copy unless its path is listed already; true when it was added.
  bool InsertInList(const TSongItem& item);
  // Removes entry `index` (from 0); an index outside the list is ignored.
  void DeleteFromList(std::int32_t index);
  // Removes the entries at `indexes` (ascending, each once) in one pass over the list; the rest
  // keep their order, as after DeleteFromList of each from the last to the first.
  void DeleteIndexes(const std::vector<std::size_t>& indexes);
  // Replaces the whole list, keeping the first of entries with equal paths.
  void Assign(std::vector<TSongItem> items);
  void Clear();

  bool Contains(std::string_view path) const { return paths_.count(std::string(path)) != 0; }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const TSongItem& operator[](std::size_t i) const { return items_[i]; }
  const std::vector<TSongItem>& items() const { return items_; }

 private:
  std::vector<TSongItem> items_;
  std::unordered_set<std::string> paths_;
};

}  // namespace kvx
