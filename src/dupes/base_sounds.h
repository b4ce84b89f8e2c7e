#pragma once
// The sounds of a base's songs: taken from the base's cache where the file is as it was, read
// from the file where not (on all cores, the cache written as they come), so that a stopped or
// killed run loses at most a second's work and the next one goes on from there.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/song_table.h"
#include "dupes/sound_cache.h"
#include "run/run_front_end.h"

namespace kvx {

namespace fs = std::filesystem;

// One row of the song table, as the sound check shows it; texts CP1251 as the table holds them.
struct BaseSongRow {
  std::string path;  // FPath
  std::string title;
  std::string artist;
  double dateAdd = 0;  // FDateAdd, a date-time
  double time = 0;     // FTime, seconds
};

// Every row of the table, ordered by title, without dateAdd and time: one selection reads them.
std::vector<BaseSongRow> ReadBaseSongRows(SongTable& table);
// Reads dateAdd and time of the rows `which` (those a report shows), each row located by its path.
void ReadRowTimes(SongTable& table, std::vector<BaseSongRow>& rows,
                  const std::vector<std::size_t>& which);

enum class SoundState {
  Known,       // from the cache or read now
  NotRead,     // not in the cache, and not read (the run was stopped, or reads nothing)
  Missing,     // no file at the song's path
  NotAFile,    // a folder or a device at the song's path
  Unreadable,  // the file could not be read
  UnsafePath,  // the song path could lead outside the music folder
};
// A short Russian text of a state, and a key for scripts ("missing", ...).
const char* SoundStateText(SoundState state);
const char* SoundStateKey(SoundState state);

struct SongSoundSlot {
  SoundState state = SoundState::NotRead;
  const SongSound* sound = nullptr;  // when Known; lives as long as the BaseSounds
  FileStamp stamp;                   // of the file, when there is one
};

struct SoundsUpdate {
  std::vector<SongSoundSlot> songs;  // as the song paths were given
  std::size_t fromCache = 0;
  std::size_t read = 0;
  bool stopped = false;      // the stop flag ended the reading
  bool cacheWritten = true;  // false when the cache could not be written
};

class BaseSounds {
 public:
  // The base folder holds the cache; the song paths lead into the music folder.
  BaseSounds(const fs::path& baseFolder, fs::path musicFolder);

  // The sound of each song path: from the cache, else, with `readMissing`, read from its file on
  // `threads` threads (0: one per core). The gauge shows the songs done out of those to read;
  // the cache is written as the sounds come and at the end. `stop`, when set, ends the reading
  // soon, keeping what was read.
  SoundsUpdate Update(const std::vector<std::string>& songPaths, RunFrontEnd& front,
                      bool readMissing = true, const std::atomic<bool>* stop = nullptr,
                      int threads = 0);

  // Drops from the cache the songs not among `songPaths` (gone from the table) and writes it.
  bool KeepOnly(const std::vector<std::string>& songPaths);

  SoundCache& cache() { return cache_; }
  const fs::path& musicFolder() const { return musicFolder_; }

 private:
  SoundCache cache_;
  fs::path musicFolder_;
};

}  // namespace kvx
