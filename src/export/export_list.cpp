/*
 * Keeps the export list's items in order, with a set of their paths so that no path appears twice.
 */
#include "export/export_list.h"

#include <utility>

namespace kvx {

bool ExportList::InsertInList(const TSongItem& item) {
  // The path set is checked first, so a duplicate leaves items_ untouched.
  if (!paths_.insert(item.Path.str()).second) return false;
  items_.push_back(item);
  return true;
}

void ExportList::DeleteFromList(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
  paths_.erase(items_[static_cast<std::size_t>(index)].Path.str());
  items_.erase(items_.begin() + index);
}

void ExportList::DeleteIndexes(const std::vector<std::size_t>& indexes) {
  if (indexes.empty() || indexes.front() >= items_.size()) return;
  std::size_t write = indexes.front();
  std::size_t next = 0;  // position in `indexes` of the next entry to drop
  // Compacts in place from the first index onward. With 5 items and indexes {1, 3}, item 2 moves
  // to 1 and item 4 to 2, leaving 3 items.
  for (std::size_t read = write; read < items_.size(); ++read) {
    if (next < indexes.size() && indexes[next] == read) {
      paths_.erase(items_[read].Path.str());
      ++next;
      continue;
    }
    if (write != read) items_[write] = items_[read];
    ++write;
  }
  items_.resize(write);
}

void ExportList::Assign(std::vector<TSongItem> items) {
  Clear();
  items_.reserve(items.size());
  // InsertInList drops later duplicates, so the list can end up shorter than items.
  for (const auto& item : items) InsertInList(item);
}

void ExportList::Clear() {
  items_.clear();
  paths_.clear();
}

}  // namespace kvx
