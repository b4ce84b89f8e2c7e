#pragma once
// The import page's listing of a folder: the files whose names end in an extension, with their
// size and last-write date as the grids show them.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

namespace fs = std::filesystem;

struct FileListEntry {
  std::string name;      // as the file system gives it (native, UTF-8), without the folder
  std::uint64_t size;    // bytes
  std::time_t modified;  // last write
  std::string sizeText;  // FileSizeText(size)
  std::string dateText;  // FileDateText(modified)
};

// Calls `each` for the folder's files whose names end in `extension` (ignoring case), in the order
// the file system gives them, until it returns false. Folders are skipped, hidden files listed.
// A folder that is empty, missing or unreadable lists nothing. Returns the number of calls.
std::size_t ForEachListedFile(const fs::path& folder, std::string_view extension,
                              const std::function<bool(const FileListEntry&)>& each);
std::vector<FileListEntry> ListFiles(const fs::path& folder, std::string_view extension);

// Whole KiB, rounded down, right-aligned in six characters, a blank and "K"; wider when needed.
std::string FileSizeText(std::uint64_t bytes);
// "dd/mm/yy hh:mm" in local time.
std::string FileDateText(std::time_t when);

}  // namespace kvx
