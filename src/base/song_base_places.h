#pragma once
// The song base a run works on, for the export and the imports alike.

#include <filesystem>
#include <functional>
#include <memory>

#include "base/song_table.h"

namespace kvx {

struct SongBasePlaces {
  std::filesystem::path musicPath;      // MusicPath
  std::filesystem::path songTablePath;  // SongTablePath
  // Opens the song table (the window's OpenBase); OpenSongTable when empty.
  std::function<std::unique_ptr<SongTable>(const std::filesystem::path&)> openTable;

  std::unique_ptr<SongTable> OpenTable() const {
    return openTable ? openTable(songTablePath) : OpenSongTable(songTablePath);
  }
};

}  // namespace kvx
