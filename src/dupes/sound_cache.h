#pragma once
// The sounds of a base's songs, kept in the base folder (kvexchange-cache/) so that each file is
// read once. Each entry belongs to a song path and to the file's size and modification time when
// it was read; an entry whose file has changed since is not used. The file is a log: entries are
// appended as they are read, each with a hash of its bytes, and the last entry of a path counts.
// Nothing in it is believed unchecked: an entry that does not read back whole is dropped, so a
// damaged, cut-off or foreign file costs the time to read the sounds again, never a wrong answer.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dupes/song_sound.h"

namespace kvx {

namespace fs = std::filesystem;

inline constexpr const char* kSoundCacheFolder = "kvexchange-cache";
inline constexpr const char* kSoundCacheFile = "sounds.kvx";

// What a file was when its sound was read.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970

  bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file (links followed); nullopt for anything else.
std::optional<FileStamp> StampOf(const fs::path& file);

struct CachedSound {
  std::string songPath;  // as the song table holds it (CP1251)
  FileStamp stamp;
  SongSound sound;
};

// The bytes of one entry, and the entry back from them (nullopt when they are no entry).
std::string EncodeCachedSound(const CachedSound& entry);
std::optional<CachedSound> DecodeCachedSound(std::string_view payload);

// The entries a cache file's bytes hold, in order, and how many bytes held none.
struct CacheContents {
  std::vector<CachedSound> entries;
  std::size_t wastedBytes = 0;
  bool foreign = false;  // no cache of this kind and version: nothing in it counts
};
CacheContents ReadCacheBytes(std::string_view bytes);
// The bytes of a cache file holding `entries`.
std::string CacheFileBytes(const std::vector<const CachedSound*>& entries);

class SoundCache {
 public:
  // Reads the cache of the base folder `baseFolder`. A missing, unreadable or damaged file gives
  // what could be read of it, perhaps nothing.
  explicit SoundCache(const fs::path& baseFolder);

  // The sound of a song path whose file still has `stamp`; nullptr when none is known. With
  // `needPrint` an entry made without fingerprints does not count.
  const SongSound* Find(std::string_view songPath, const FileStamp& stamp,
                        bool needPrint = true) const;
  // Records a song's sound; the next Flush writes it.
  void Put(CachedSound entry);
  // Drops the entries of paths `keep` refuses (songs gone from the table); the next Flush
  // rewrites the file.
  void Retain(const std::function<bool(std::string_view songPath)>& keep);

  // Writes what was recorded since the last Flush: appended, or the whole file anew when it was
  // damaged, foreign or holds much that no longer counts. False when the cache cannot be written
  // (a read-only base, a link where its folder should be): the sounds are then kept only for
  // this run.
  bool Flush();

  std::size_t size() const { return entries_.size(); }
  const fs::path& file() const { return file_; }
  // The entries, by song path.
  const std::unordered_map<std::string, CachedSound>& entries() const { return entries_; }

 private:
  bool usableFolder(bool create) const;
  bool rewrite();

  fs::path folder_;
  fs::path file_;
  std::unordered_map<std::string, CachedSound> entries_;
  std::string pending_;        // encoded entries not written yet
  std::size_t deadBytes_ = 0;  // of the file, bytes that no longer count
  std::size_t fileBytes_ = 0;
  bool rewrite_ = false;
};

}  // namespace kvx
