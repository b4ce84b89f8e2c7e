/*
 * Builds each song path's sound slot. A path is resolved inside the music folder and stamped, then
 * taken from the SoundCache when it is found there, or else queued as a job. Worker threads read
 * the queued files, each with its own SoundReader, and push results under a mutex. The calling
 * thread alone moves results into the cache and the slots, moves the front end's gauge, and
 * flushes the cache about once a second. Rows that repeat a path copy the first row's slot at the
 * end.
 */
#include "dupes/base_sounds.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "common/enum_names.h"
#include "common/song_path.h"
#include "dupes/acoustic_print.h"
#include "dupes/sound_reader.h"

namespace kvx {
namespace {

constexpr auto kFlushEvery = std::chrono::seconds(1);
// Bounds the collector's wait, so events are pumped even while no read finishes.
constexpr auto kWake = std::chrono::milliseconds(100);
// More readers than this only make a disk seek between them.
constexpr unsigned kMostThreads = 8;

SoundState StateOf(SoundFailure failure) {
  switch (failure) {
    case SoundFailure::Missing:
      return SoundState::Missing;
    case SoundFailure::NotAFile:
      return SoundState::NotAFile;
    case SoundFailure::Unreadable:
      break;
  }
  return SoundState::Unreadable;
}

// One file to read: `song` indexes songPaths and out.songs, and the stamp taken before reading is
// the one stored with the sound.
struct Job {
  std::size_t song;
  fs::path file;
  FileStamp stamp;
};

// A worker's result: `job` indexes jobs; failure stays Unreadable unless the reader sets it, and
// it is used only when sound is empty.
struct Finished {
  std::size_t job;
  std::optional<SongSound> sound;
  SoundFailure failure = SoundFailure::Unreadable;
};

}  // namespace

std::vector<BaseSongRow> ReadBaseSongRows(SongTable& table) {
  std::vector<BaseSongRow> rows;
  table.SelectSongs(RootField::Category, nullptr, [&](const SongListRow& row) {
    rows.push_back({std::string(row.Path), std::string(row.Name), std::string(row.Artist)});
  });
  return rows;
}

void ReadRowTimes(SongTable& table, std::vector<BaseSongRow>& rows,
                  const std::vector<std::size_t>& which) {
  for (std::size_t r : which) {
    // A path the table does not locate leaves dateAdd and time at 0.
    if (!table.Locate(rows[r].path)) continue;
    rows[r].dateAdd = table.AsDateTime("FDateAdd");
    // FTime is a fraction of a day; e.g. 0.0025 gives 216 seconds, and a negative value gives 0.
    rows[r].time = std::max(0.0, table.AsDateTime("FTime") * 86400);
  }
}

constexpr EnumName<SoundState> kSoundStates[] = {
    {SoundState::Known, "known", "звучание известно"},
    {SoundState::NotRead, "not-read", "звучание не прочитано"},
    {SoundState::Missing, "missing", "файл не найден"},
    {SoundState::NotAFile, "not-a-file", "на месте файла папка или устройство"},
    {SoundState::Unreadable, "unreadable", "файл не читается"},
    {SoundState::UnsafePath, "unsafe-path", "путь ведёт за пределы папки музыки"},
};
static_assert(ListedInOrder(kSoundStates));

const char* SoundStateText(SoundState state) { return EnumText(kSoundStates, state); }

const char* SoundStateKey(SoundState state) { return EnumKey(kSoundStates, state); }

BaseSounds::BaseSounds(const fs::path& baseFolder, fs::path musicFolder)
    : cache_(baseFolder), musicFolder_(std::move(musicFolder)) {}

SoundsUpdate BaseSounds::Update(const std::vector<std::string>& songPaths, RunFrontEnd& front,
                                bool readMissing, const std::atomic<bool>* stop, int threads) {
  SoundsUpdate out;
  out.songs.resize(songPaths.size());
  const bool needPrint = AcousticPrintsAvailable();
  PathResolver resolver;
  std::vector<Job> jobs;
  // A path that two rows share is one file: later rows take the first one's slot.
  std::unordered_map<std::string_view, std::size_t> firstOf;
  // Pairs of (later row, first row with the same path), copied once all slots are final.
  std::vector<std::pair<std::size_t, std::size_t>> sharing;
  for (std::size_t i = 0; i < songPaths.size(); ++i) {
    const std::string& path = songPaths[i];
    // The string_view keys point into songPaths, which outlives the map.
    if (auto [it, added] = firstOf.try_emplace(path, i); !added) {
      sharing.emplace_back(i, it->second);
      continue;
    }
    SongSoundSlot& slot = out.songs[i];
    // An unsafe path is never joined; a Join that yields nothing also counts as unsafe.
    const auto file = IsSafeSongPath(path) ? resolver.Join(musicFolder_, path) : std::nullopt;
    if (!file) {
      slot.state = SoundState::UnsafePath;
      continue;
    }
    const auto stamp = StampOf(*file);
    // With no stamp, an existing entry counts as not a file and anything else as missing; the
    // error code keeps exists from throwing.
    if (!stamp) {
      std::error_code ec;
      slot.state = fs::exists(*file, ec) ? SoundState::NotAFile : SoundState::Missing;
      continue;
    }
    slot.stamp = *stamp;
    if (const SongSound* known = cache_.Find(path, *stamp, needPrint)) {
      slot.state = SoundState::Known;
      slot.sound = known;
      ++out.fromCache;
    } else if (readMissing) {
      jobs.push_back({i, *file, *stamp});
    }
  }

  if (!jobs.empty()) {
    // The requested count, else hardware_concurrency (1 when it reports 0), capped by kMostThreads
    // and by the job count; e.g. 16 cores and 3 jobs give 3 threads.
    unsigned count = threads > 0 ? static_cast<unsigned>(threads)
                                 : std::max(1u, std::thread::hardware_concurrency());
    count = std::min<unsigned>({count, kMostThreads, static_cast<unsigned>(jobs.size())});
    // Workers claim jobs by incrementing next, so each job is taken once, without a lock.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> abandon{false};
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Finished> finished;
    unsigned running = count;
    auto work = [&] {
      SoundReader reader;
      for (;;) {
        // abandon is set by Joiner when the scope ends, and stop by the caller; either one ends
        // the claiming before the next job.
        if (abandon || (stop && stop->load())) break;
        const std::size_t j = next++;
        if (j >= jobs.size()) break;
        Finished done{j, std::nullopt};
        // Reading runs outside the lock; only the push to finished holds it.
        done.sound = reader.Read(jobs[j].file, &done.failure);
        std::lock_guard lock(mutex);
        finished.push_back(std::move(done));
        wake.notify_one();
      }
      // running reaching 0 under the lock, followed by a notify, is what lets the collector see
      // allDone.
      std::lock_guard lock(mutex);
      --running;
      wake.notify_one();
    };
    std::vector<std::thread> workers;
    // Whatever ends this scope, the readers are stopped and waited for.
    struct Joiner {
      std::vector<std::thread>& workers;
      std::atomic<bool>& abandon;
      // Setting abandon first makes each worker quit after its current file, so every join waits
      // for at most one read.
      ~Joiner() {
        abandon = true;
        for (std::thread& t : workers)
          if (t.joinable()) t.join();
      }
    } joiner{workers, abandon};
    for (unsigned t = 0; t < count; ++t) workers.emplace_back(work);

    // The gauge counts only the files to read, not the songs taken from the cache.
    front.ProgressStart(static_cast<int>(jobs.size()));
    std::size_t handled = 0;
    auto lastFlush = std::chrono::steady_clock::now();
    std::vector<Finished> batch;
    for (;;) {
      bool allDone = false;
      {
        std::unique_lock lock(mutex);
        // Wakes on new results, when the last worker leaves, or after kWake, so PumpEvents runs
        // even while reads are slow.
        wake.wait_for(lock, kWake, [&] { return !finished.empty() || running == 0; });
        // The swap takes all results in one lock hold and leaves finished empty, since batch was
        // cleared.
        batch.swap(finished);
        // allDone also needs an empty batch, so results pushed before the last worker left are
        // handled on this pass and the loop ends on the next one.
        allDone = running == 0 && batch.empty();
      }
      for (Finished& done : batch) {
        const Job& job = jobs[done.job];
        SongSoundSlot& slot = out.songs[job.song];
        if (done.sound) {
          // The sound is moved into the cache, and the slot then points at the cache's copy rather
          // than at the moved-from result.
          cache_.Put({songPaths[job.song], job.stamp, std::move(*done.sound)});
          slot.state = SoundState::Known;
          slot.sound = cache_.Find(songPaths[job.song], job.stamp, false);
          ++out.read;
        } else {
          slot.state = StateOf(done.failure);
        }
        ++handled;
      }
      batch.clear();
      front.ProgressSet(static_cast<int>(handled));
      front.PumpEvents();
      // Flushing at most once per kFlushEvery means a killed run loses only the results since the
      // last flush.
      if (std::chrono::steady_clock::now() - lastFlush >= kFlushEvery) {
        out.cacheWritten = cache_.Flush() && out.cacheWritten;
        lastFlush = std::chrono::steady_clock::now();
      }
      if (allDone) break;
    }
    front.ProgressEnd();
    // Fewer results than jobs means the workers quit on stop.
    out.stopped = handled < jobs.size();
  }
  // The last flush also covers a run that read nothing; any failed flush leaves cacheWritten
  // false.
  out.cacheWritten = cache_.Flush() && out.cacheWritten;
  // Copied last, so later rows get the first row's final state and sound pointer.
  for (auto [later, first] : sharing) out.songs[later] = out.songs[first];
  return out;
}

bool BaseSounds::KeepOnly(const std::vector<std::string>& songPaths) {
  // The views point into songPaths, which lives for the whole call.
  const std::unordered_set<std::string_view> keep(songPaths.begin(), songPaths.end());
  cache_.Retain([&](std::string_view path) { return keep.count(path) > 0; });
  return cache_.Flush();
}

}  // namespace kvx
