#pragma once
// The MP3 files below a folder, as the runs' tests look for what a run wrote.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kvx::test {

// Every ".MP3" or ".mp3" file below `dir`, sorted by path.
inline std::vector<std::string> Mp3FilesBelow(const std::filesystem::path& dir) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.path().extension() == ".MP3" || e.path().extension() == ".mp3")
      files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace kvx::test
