#pragma once
// The check of one base for songs that are the same: the table's rows, their sounds brought up
// to date in the base's cache, and the groups found among them.

#include <atomic>
#include <filesystem>
#include <memory>
#include <vector>

#include "dupes/base_sounds.h"
#include "dupes/dupe_groups.h"
#include "run/run_front_end.h"

namespace kvx {

namespace fs = std::filesystem;

struct BaseDupes {
  std::vector<BaseSongRow> rows;  // the table's, by title; dateAdd and time of grouped rows only
  SoundsUpdate sounds;            // row by row
  DupeReport report;
  bool acousticPrints = true;  // false: this build compares no fingerprints
  // Holds the sounds `sounds` points to.
  std::unique_ptr<BaseSounds> store;
};

// Reads the song table of `baseFolder`, the sounds of its songs in `musicFolder` (from the
// cache, else from the files, as BaseSounds::Update), drops from the cache the songs the table
// no longer has, and groups the songs that are the same. A stopped reading groups the songs
// read so far; the others are unchecked. Errors of the song table throw.
BaseDupes FindBaseDupes(const fs::path& baseFolder, const fs::path& musicFolder, RunFrontEnd& front,
                        const std::atomic<bool>* stop = nullptr);

}  // namespace kvx
