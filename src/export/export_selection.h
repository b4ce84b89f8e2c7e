#pragma once
// Filling the export list from the song table without the window's song list: the songs of one
// root value, all songs, or single songs by path.

#include <string>
#include <string_view>

#include "base/song_table.h"
#include "export/export_list.h"

namespace kvx {

// Adds the songs whose `field` has the value `root` (as SelectRoots gives it), or every song when
// `root` is null, in the song list's order (by title). Returns how many were added.
int AddRootToList(SongTable& table, RootField field, const std::string* root, ExportList& list);

// Adds the song whose FPath is exactly `path`, with its row's title and artist; a path that no
// row has is listed as given, so that the run reports it. True when it was added.
bool AddPathToList(SongTable& table, std::string_view path, ExportList& list);

}  // namespace kvx
