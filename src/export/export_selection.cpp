/*
 * Adds songs from the song table to the export list, either every song of one root value or a
 * single song by its path.
 */
#include "export/export_selection.h"

namespace kvx {

int AddRootToList(SongTable& table, RootField field, const std::string* root, ExportList& list) {
  int added = 0;
  table.SelectSongs(field, root, [&](const SongListRow& row) {
    TSongItem item;
    item.Title = row.Name;
    item.Artist = row.Artist;
    item.Path = row.Path;
    if (list.InsertInList(item)) ++added;
  });
  return added;
}

bool AddPathToList(SongTable& table, std::string_view path, ExportList& list) {
  TSongItem item;
  item.Path = path;
  // Without a matching row, only the path is set.
  if (table.Locate(path)) {
    item.Title = table.AsText("FName");
    item.Artist = table.AsText("FArtist");
  }
  return list.InsertInList(item);
}

}  // namespace kvx
