/*
 * Holds the browser's song table path and root field, and the lists read from the table. Each Show
 * call opens the table again through the opener and replaces its list only after the read returns.
 */
#include "export/song_browser.h"

#include <utility>

#include "base/song_base.h"
#include "common/utf8_cut.h"

namespace kvx {

RootField RootFieldOfType(int item) {
  switch (item) {
    // Any item other than 1 or 2, negatives included, gives Category.
    case 1:
      return RootField::Artist;
    case 2:
      return RootField::DateAdd;
    default:
      return RootField::Category;
  }
}

SongBrowser::SongBrowser(SongTableOpener open) : open_(std::move(open)) {}

void SongBrowser::SetBasePath(std::string_view basePath) {
  songTablePath_ = CutUtf8(SongTablePathOf(basePath), kSettingCapacity);
}

void SongBrowser::ShowRoot() {
  auto table = open_(std::filesystem::path(songTablePath_));
  roots_ = table->SelectRoots(rootField_);
}

void SongBrowser::ShowSong(const std::string* root) {
  auto table = open_(std::filesystem::path(songTablePath_));
  std::vector<TSongItem> items;
  table->SelectSongs(rootField_, root, [&items](const SongListRow& row) {
    TSongItem& item = items.emplace_back();
    item.Path = row.Path;
    item.Title = row.Name;
    item.Artist = row.Artist;
  });
  // The songs are moved in only after SelectSongs returns, so a throw keeps the previous songs.
  songItems_ = std::move(items);
}

void SongBrowser::Clear() {
  roots_.clear();
  songItems_.clear();
}

}  // namespace kvx
