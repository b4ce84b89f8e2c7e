#pragma once
// What an import asks of each song it brings: is its sound in the base already, under another
// path, or among the songs of the same run before it. Made once a run from the base's cache,
// reading no song's sound; the incoming songs' sounds are read ahead on the idle cores by
// SoundPrefetch, so that the check costs little next to copying the files.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/song_table.h"
#include "dupes/base_sounds.h"
#include "dupes/sound_index.h"
#include "run/run_front_end.h"

namespace kvx {

namespace fs = std::filesystem;

struct DupeFound {
  bool inBase = true;        // else among the incoming songs checked before
  std::string songPath;      // inBase: the base song's path as the table holds it (CP1251)
  std::size_t incoming = 0;  // else: the number the earlier incoming song was checked under
  SoundMatchKind kind = SoundMatchKind::SameFile;
  double errorRate = 0;  // SameRecording: of the fingerprints' best alignment
};

class DupeCheck {
 public:
  // Reads the song paths of `table`, the base's cache in `baseFolder` and the stamp of each
  // song's file in `musicFolder`; songs whose file is not as cached are left out (see unknown).
  DupeCheck(const fs::path& baseFolder, const fs::path& musicFolder, SongTable& table,
            RunFrontEnd& front);

  // The base's songs with a file whose sound the cache lacks: duplicates of them go unseen
  // unless ReadUnknown reads them first.
  std::size_t unknown() const { return unknown_.size(); }
  // Reads the sounds of those songs, as `kvx dupes` does, and indexes them.
  SoundsUpdate ReadUnknown(RunFrontEnd& front, const std::atomic<bool>* stop = nullptr);

  // The match of an incoming song, numbered `incoming` by the caller: a base song if any, else
  // an incoming song checked before. The song joins the incoming ones either way.
  std::optional<DupeFound> Check(std::size_t incoming, const SongSound& sound);

  // The run brought a song in at `songPath` (its file `file` as it is now): its sound goes into
  // the cache, which Flush writes.
  void Brought(const std::string& songPath, const fs::path& file, const SongSound& sound);
  bool Flush();

 private:
  void indexBase();

  BaseSounds sounds_;
  std::vector<std::string> paths_;     // of the table's songs
  std::vector<std::size_t> unknown_;   // of paths_, those not known
  std::vector<std::size_t> baseSong_;  // of the base index's ids, the song in paths_
  SoundIndex base_;
  std::deque<SongSound> incomingSounds_;
  std::vector<std::size_t> incomingNumber_;  // of the incoming index's ids
  SoundIndex incoming_;
};

// Reads the sounds of files ahead of the run that uses them, on `threads` threads (0: one per
// core); the run takes them in order and mostly finds them read.
class SoundPrefetch {
 public:
  explicit SoundPrefetch(std::vector<fs::path> files, int threads = 0);
  // Stops reading and waits for the readers.
  ~SoundPrefetch();
  SoundPrefetch(const SoundPrefetch&) = delete;
  SoundPrefetch& operator=(const SoundPrefetch&) = delete;

  // The sound of file i, waiting for it if need be; nullopt when it cannot be read. Each is
  // taken once.
  std::optional<SongSound> Take(std::size_t i);

 private:
  std::vector<fs::path> files_;
  std::vector<std::optional<SongSound>> sounds_;
  std::vector<char> ready_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::thread> workers_;
};

}  // namespace kvx
