#pragma once
// What a run finds out before it writes anything: the bytes it will copy, the free space and
// the right to write where they go, and the songs it will skip for a missing file, a name
// taken or an unsafe path.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fileops/file_ops.h"

namespace kvx {

namespace fs = std::filesystem;

// One song the run will skip, as far as can be told before it starts.
struct PreflightSong {
  std::string path;  // CP1251 song path, as the list, the ESR file or the tag gives it
  fs::path file;     // the file missing, or the name taken; empty for an unsafe path
};

struct Preflight {
  fs::path destination;  // where the copies go
  std::uintmax_t bytesToCopy = 0;
  std::optional<std::uintmax_t> freeBytes;  // at the destination, when it could be told
  std::vector<fs::path> written;            // the folders the run will write in
  std::vector<PreflightSong> missing;       // source files that are not there
  std::vector<PreflightSong> clashes;       // copies whose name is taken
  std::vector<PreflightSong> unsafe;        // song paths refused as unsafe

  bool NothingToList() const { return missing.empty() && clashes.empty() && unsafe.empty(); }
};

// Fills in the free space at the destination (or the nearest folder above it that exists) and
// checks the two things that stop a run: a folder it will write in that cannot be written, and
// too little space for the bytes to copy. "" when the run may go on, else the one message to show.
std::string CheckPreflight(Preflight& preflight, FileOps& ops);

// The folder itself, or the nearest one above it that exists: where a folder still to be made
// takes its space and its rights from.
fs::path NearestFolder(const fs::path& dir, FileOps& ops);

// A size for people: "512 байт", "12,3 МБ", ...
std::string SizeText(std::uintmax_t bytes);

}  // namespace kvx
