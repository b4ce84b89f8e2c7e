#include "export/export_list.h"

#include <utility>

namespace kvx {

bool ExportList::InsertInList(const TSongItem& item) {
  if (!paths_.insert(item.Path.str()).second) return false;
  items_.push_back(item);
  return true;
}

void ExportList::DeleteFromList(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return;
  paths_.erase(items_[static_cast<std::size_t>(index)].Path.str());
  items_.erase(items_.begin() + index);
}

void ExportList::Assign(std::vector<TSongItem> items) {
  Clear();
  items_.reserve(items.size());
  for (const auto& item : items) InsertInList(item);
}

void ExportList::Clear() {
  items_.clear();
  paths_.clear();
}

}  // namespace kvx
