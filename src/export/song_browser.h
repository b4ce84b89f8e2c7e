#pragma once
// The song browser's data: the song table's path, the column the root list shows, the root
// values and the songs of the chosen root (SongItems).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/song_table.h"
#include "export/song_item.h"

namespace kvx {

using SongTableOpener = std::function<std::unique_ptr<SongTable>(const std::filesystem::path&)>;

// Capacity of the two settings and of SongTablePath, in characters.
inline constexpr std::size_t kSettingCapacity = 255;

// The column of RgType's item: 0 FCategory, 1 FArtist, 2 FDateAdd (anything else: item 0).
RootField RootFieldOfType(int item);

class SongBrowser {
 public:
  explicit SongBrowser(SongTableOpener open);

  // SongTablePath := the base folder's BaseSong.db, cut to kSettingCapacity characters.
  void SetBasePath(std::string_view basePath);
  void SetRootField(RootField field) { rootField_ = field; }

  // Reads the distinct values of RootField. On failure throws and keeps the previous values.
  void ShowRoot();
  // Reads the songs ordered by title, those of `root` (a value of Roots()) or all when null,
  // each field cut to its capacity. On failure throws and keeps the previous songs.
  void ShowSong(const std::string* root);
  // Forgets the roots and the songs, when they no longer belong to the table that is set.
  void Clear();

  const std::string& SongTablePath() const { return songTablePath_; }
  RootField Field() const { return rootField_; }
  const std::vector<std::string>& Roots() const { return roots_; }
  const std::vector<TSongItem>& SongItems() const { return songItems_; }

 private:
  SongTableOpener open_;
  std::string songTablePath_;
  RootField rootField_ = RootField::Category;
  std::vector<std::string> roots_;
  std::vector<TSongItem> songItems_;
};

}  // namespace kvx
