#pragma once
// The join of a native folder and a Windows-form CP1251 song path ("\ROCK\SONG.MP3") into a
// native file path. Song paths are held upper-cased while the files on a Linux disk may be in any
// case, so each component is looked up among the names that exist.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kvx {

namespace fs = std::filesystem;

// The file name of a song path: the text after its last "\" or "/" (all of it when it has none).
std::string_view SongFileName(std::string_view songPath);

// A song path in the form the song table holds: "\" separators, one leading "\", upper-cased
// (\ROCK\SONG.MP3). An empty path stays empty.
std::string TableSongPath(std::string_view songPath);

// False for a path that names nothing, that has a "." or ".." component, a drive letter or any
// ":", or a NUL byte: such a path could reach outside the folder it is joined to. False too for a
// "?", which no Windows file name holds: it stands for a character lost in a conversion, and two
// songs must not meet under one such path.
bool IsSafeSongPath(std::string_view songPath);

// Joins song paths for one run, caching each folder's listing for the length of the run. What the
// run itself makes or removes must be told through Added and Removed.
class PathResolver {
 public:
  // The file `songPath` names below `folder`; nullopt when the song path is refused. Both "\" and
  // "/" separate components and a missing leading separator is tolerated. Each component is the
  // name that exists with exactly that spelling, else one that differs only in the case of Latin
  // and Cyrillic letters, else the name as given (for files about to be made). The result lies
  // lexically below `folder`; links inside the folder are the user's own and are followed.
  // `listed`, when given, tells whether every component was found in the listings (with what the
  // run told): whether the file exists, without a look at the disk per file.
  std::optional<fs::path> Join(const fs::path& folder, std::string_view songPath,
                               bool* listed = nullptr);

  // The run made or removed this file or folder.
  void Added(const fs::path& entry);
  void Removed(const fs::path& entry);

 private:
  // Names of one folder by their case fold; each set holds the native names, sorted so that the
  // choice among names differing only in case does not depend on the order of the listing.
  using Listing = std::unordered_map<std::string, std::set<std::string>>;

  // `key` is folderKey(dir), passed in because Join builds it as it goes.
  const Listing& listingOf(const std::string& dir, const std::string& key);

  std::map<std::string, Listing> listings_;  // by the folder's lexically normal path
  std::string lastFolder_, lastKey_;         // the folder Join last had, and its key
  std::string fold_;                         // Join's buffer for a component's fold
};

}  // namespace kvx
