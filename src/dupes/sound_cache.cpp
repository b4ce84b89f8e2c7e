/*
 * Keeps each song file's sound in one log file in the base folder, so that each file is read only
 * once. EncodeCachedSound turns an entry into fixed-width little-endian fields through Writer.
 * Framed then puts a marker, a length and an XXH3 hash in front of it. ReadCacheBytes walks the
 * framed entries with Reader and DecodeCachedSound and drops any entry that fails a check.
 * SoundCache loads the entries into a map keyed by song path. Put records new entries in the map
 * and as pending bytes. Flush either appends the pending bytes or rewrites the whole file from the
 * map, weighing fileBytes_ against deadBytes_ to choose.
 */
#include "dupes/sound_cache.h"

#include <xxhash.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include "dupes/acoustic_print.h"
#include "dupes/print_packing.h"
#include "fileops/file_ops.h"
#include "fileops/whole_file.h"
#include "platform/platform.h"

namespace kvx {
namespace {

constexpr std::string_view kFileMagic = "KVXSOUND";
// Raised whenever the audio hash, the fingerprint or this layout changes meaning: a cache of
// another version is read again from the songs.
constexpr std::uint32_t kFormatVersion = 1;
// The fingerprint length, in milliseconds, is part of the header, so a cache made with other print
// settings reads as foreign and is read again from the songs.
constexpr std::uint32_t kPrintSettings = static_cast<std::uint32_t>(kPrintSeconds * 1000);
// The 8-byte magic, then the version and the print settings at 4 bytes each.
constexpr std::size_t kFileHeaderBytes = 16;

constexpr std::string_view kEntryMarker = "KVXs";
constexpr std::size_t kEntryHeaderBytes = 16;  // marker, length, hash
// These bounds apply only when reading: a damaged length or count cannot make the reader take a
// huge span or accept an implausible path or print.
constexpr std::size_t kLongestPayload = 64 * 1024;
constexpr std::size_t kLongestPath = 4096;
constexpr std::size_t kMostItems = 8192;
// A cache file this large is no cache of ours.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 31;

// The two bits of an entry's flags byte; DecodeCachedSound rejects a byte with any other bit set.
constexpr std::uint8_t kFramesFound = 1;
constexpr std::uint8_t kPrintMade = 2;

// The unsigned integer of a value's width: its bytes are written as that, least significant first.
template <typename T>
using BitsOf =
    std::conditional_t<std::is_same_v<T, double>, std::uint64_t,
                       std::make_unsigned_t<std::conditional_t<std::is_same_v<T, double>, int, T>>>;

// Appends values least significant byte first, so the layout does not depend on the machine's byte
// order.
class Writer {
 public:
  template <typename T>
  void Put(T value) {
    // A double goes through its 64-bit pattern and an integer through its unsigned type. The
    // nested conditional in BitsOf ensures make_unsigned is never given double.
    auto u = std::bit_cast<BitsOf<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
      bytes_.push_back(static_cast<char>(u >> (8 * i) & 0xFF));
  }
  void PutBytes(std::string_view bytes) { bytes_.append(bytes); }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Reads values in Writer's layout. Get and GetBytes return false without moving when too few bytes
// remain, so a chain of reads joined by && stops at the first short field.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  template <typename T>
  bool Get(T& value) {
    // at_ never passes the size, so this subtraction cannot wrap.
    if (bytes_.size() - at_ < sizeof(T)) return false;
    BitsOf<T> u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      u |= static_cast<BitsOf<T>>(
          static_cast<BitsOf<T>>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i));
    value = std::bit_cast<T>(u);
    at_ += sizeof(T);
    return true;
  }
  bool GetBytes(std::size_t length, std::string_view& out) {
    if (bytes_.size() - at_ < length) return false;
    out = bytes_.substr(at_, length);
    at_ += length;
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::uint64_t PayloadHash(std::string_view payload) {
  return XXH3_64bits(payload.data(), payload.size());
}

std::string FileHeader() {
  Writer w;
  w.PutBytes(kFileMagic);
  w.Put(kFormatVersion);
  w.Put(kPrintSettings);
  return w.Take();
}

// The entry header is 16 bytes: the 4-byte marker, the payload length as a uint32 and the 8-byte
// hash of the payload. The payload follows it.
std::string Framed(std::string_view payload) {
  Writer w;
  w.PutBytes(kEntryMarker);
  w.Put(static_cast<std::uint32_t>(payload.size()));
  w.Put(PayloadHash(payload));
  w.PutBytes(payload);
  return w.Take();
}

// The bytes an entry takes in the file, found by encoding it again. It is used to count what a
// replaced or dropped entry leaves dead.
std::size_t FramedSize(const CachedSound& entry) {
  return kEntryHeaderBytes + EncodeCachedSound(entry).size();
}

}  // namespace

// Gives nullopt both when the file cannot be looked at and when it is not a regular file.
std::optional<FileStamp> StampOf(const fs::path& file) {
  const std::optional<platform::FileFacts> facts = platform::LookAt(file);
  if (!facts || !facts->regular) return std::nullopt;
  return FileStamp{facts->size, facts->modifiedNs};
}

std::string EncodeCachedSound(const CachedSound& e) {
  const SongSound& s = e.sound;
  Writer w;
  w.Put(static_cast<std::uint16_t>(e.songPath.size()));
  w.PutBytes(e.songPath);
  w.Put(e.stamp.size);
  w.Put(e.stamp.modified);
  // Both flags share one byte.
  w.Put(static_cast<std::uint8_t>((s.framesFound ? kFramesFound : 0) |
                                  (s.printMade ? kPrintMade : 0)));
  w.Put(s.audio.bytes);
  w.Put(s.audio.low);
  w.Put(s.audio.high);
  w.Put(static_cast<std::int32_t>(s.bitRate));
  w.Put(s.duration);
  const std::string packed = PackPrint(s.print);
  // The item count is stored beside the packed length because UnpackPrint needs it to know how
  // many items to rebuild.
  w.Put(static_cast<std::uint16_t>(s.print.size()));
  w.Put(static_cast<std::uint32_t>(packed.size()));
  w.PutBytes(packed);
  return w.Take();
}

std::optional<CachedSound> DecodeCachedSound(std::string_view payload) {
  Reader r(payload);
  CachedSound e;
  SongSound& s = e.sound;
  std::uint16_t pathLength = 0, items = 0;
  std::uint32_t packedLength = 0;
  std::uint8_t flags = 0;
  std::int32_t bitRate = 0;
  std::string_view path, packed;
  // Each field is read in encoding order and checked at once. !(duration >= 0) also rejects NaN,
  // and AtEnd rejects trailing bytes, so the payload must be exactly one entry.
  if (!r.Get(pathLength) || pathLength == 0 || pathLength > kLongestPath ||
      !r.GetBytes(pathLength, path) || !r.Get(e.stamp.size) || !r.Get(e.stamp.modified) ||
      !r.Get(flags) || flags > (kFramesFound | kPrintMade) || !r.Get(s.audio.bytes) ||
      !r.Get(s.audio.low) || !r.Get(s.audio.high) || !r.Get(bitRate) || bitRate < 0 ||
      !r.Get(s.duration) || !(s.duration >= 0) || !r.Get(items) || items > kMostItems ||
      !r.Get(packedLength) || !r.GetBytes(packedLength, packed) || !r.AtEnd())
    return std::nullopt;
  auto print = UnpackPrint(packed, items);
  // The audio hashed can never be longer than the file the stamp describes, so such an entry is
  // treated as damaged.
  if (!print || s.audio.bytes > e.stamp.size) return std::nullopt;
  e.songPath = path;
  s.framesFound = flags & kFramesFound;
  s.printMade = flags & kPrintMade;
  s.bitRate = bitRate;
  s.print = std::move(*print);
  return e;
}

CacheContents ReadCacheBytes(std::string_view bytes) {
  CacheContents contents;
  // An empty or new file is not foreign and wastes nothing.
  if (bytes.empty()) return contents;
  // A wrong header makes every byte wasted and sets foreign, which makes the constructor ask for a
  // full rewrite.
  if (bytes.size() < kFileHeaderBytes || bytes.substr(0, kFileHeaderBytes) != FileHeader()) {
    contents.foreign = true;
    contents.wastedBytes = bytes.size();
    return contents;
  }
  std::size_t at = kFileHeaderBytes;
  while (at < bytes.size()) {
    if (bytes.substr(at, kEntryMarker.size()) == kEntryMarker) {
      Reader header(bytes.substr(at + kEntryMarker.size()));
      std::uint32_t length = 0;
      std::uint64_t hash = 0;
      // header.Get succeeded, so at least 16 bytes remain from at, and the subtraction cannot
      // wrap.
      if (header.Get(length) && header.Get(hash) && length <= kLongestPayload &&
          bytes.size() - at - kEntryHeaderBytes >= length) {
        const std::string_view payload = bytes.substr(at + kEntryHeaderBytes, length);
        // A hash mismatch or a failed decode falls through to the resync below.
        if (PayloadHash(payload) == hash) {
          if (auto entry = DecodeCachedSound(payload)) {
            contents.entries.push_back(std::move(*entry));
            at += kEntryHeaderBytes + length;
            continue;
          }
        }
      }
    }
    // Damage (a cut-off entry, stray bytes): on to the next entry's marker.
    std::size_t next = bytes.find(kEntryMarker, at + 1);
    if (next == std::string_view::npos) next = bytes.size();
    // For example, with damage at offset 100 and the next marker at 130, 30 bytes count as wasted.
    // A marker found inside a payload is only a candidate: its hash check decides.
    contents.wastedBytes += next - at;
    at = next;
  }
  return contents;
}

std::string CacheFileBytes(const std::vector<const CachedSound*>& entries) {
  std::string bytes = FileHeader();
  for (const CachedSound* e : entries) bytes += Framed(EncodeCachedSound(*e));
  return bytes;
}

SoundCache::SoundCache(const fs::path& baseFolder)
    : folder_(baseFolder / kSoundCacheFolder), file_(folder_ / kSoundCacheFile) {
  // The folder is not created here. If it is missing, a link or anything but a directory, the
  // cache starts empty.
  if (!usableFolder(false)) return;
  // Not following a link in the cache's place, and not blocking on a pipe there.
  FileBytes read = ReadWholeFile(file_, {.followLinks = false, .largest = kLargestFile});
  if (!read) {
    // Any read error other than a missing file marks the file for a whole rewrite at the next
    // Flush. A missing file is simply an empty cache.
    rewrite_ = read.result.error().value() != ENOENT;
    return;
  }
  const std::string bytes = std::move(read.bytes);
  CacheContents contents = ReadCacheBytes(bytes);
  rewrite_ = rewrite_ || contents.foreign;
  fileBytes_ = bytes.size();
  deadBytes_ = contents.wastedBytes;
  // A later entry of the same path replaces the earlier one, and the earlier one's framed size is
  // counted dead.
  for (CachedSound& e : contents.entries) {
    auto [it, added] = entries_.try_emplace(e.songPath, std::move(e));
    if (!added) {
      deadBytes_ += FramedSize(it->second);
      it->second = std::move(e);
    }
  }
}

const SongSound* SoundCache::Find(std::string_view songPath, const FileStamp& stamp,
                                  bool needPrint) const {
  // The stamp must match exactly. needPrint only checks that a print was attempted, so an entry
  // with printMade set and an empty print is still returned.
  auto it = entries_.find(std::string(songPath));
  if (it == entries_.end() || it->second.stamp != stamp) return nullptr;
  if (needPrint && !it->second.sound.printMade) return nullptr;
  return &it->second.sound;
}

void SoundCache::Put(CachedSound entry) {
  // Encoded before the entry is moved into the map.
  const std::string framed = Framed(EncodeCachedSound(entry));
  auto it = entries_.find(entry.songPath);
  if (it != entries_.end()) {
    deadBytes_ += FramedSize(it->second);
    it->second = std::move(entry);
  } else {
    entries_.emplace(entry.songPath, std::move(entry));
  }
  // The new bytes are always queued. A replaced entry's bytes, in the file or still pending, are
  // counted as dead instead.
  pending_ += framed;
}

void SoundCache::Retain(const std::function<bool(std::string_view)>& keep) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (keep(it->first)) {
      ++it;
      continue;
    }
    // Retain only adds to the dead bytes; Flush rewrites the file when its threshold is crossed.
    deadBytes_ += FramedSize(it->second);
    it = entries_.erase(it);
  }
}

bool SoundCache::usableFolder(bool create) const {
  std::error_code ec;
  // symlink_status does not follow a link, so a link in the folder's place is not usable.
  const fs::file_status status = fs::symlink_status(folder_, ec);
  if (status.type() == fs::file_type::directory) return true;
  if (status.type() != fs::file_type::not_found || !create) return false;
  // The folder is created only when nothing exists there and create is true.
  return fs::create_directory(folder_, ec) && !ec;
}

bool SoundCache::Flush() {
  // More than a quarter of the file no longer counting is worth the rewrite.
  if (rewrite_ || deadBytes_ > (fileBytes_ + pending_.size()) / 4) return rewrite();
  if (pending_.empty()) return true;
  if (!usableFolder(true)) return false;
  // Two runs appending at once interleave whole entries, not their bytes.
  switch (platform::AppendToFile(file_, pending_)) {
    case platform::Appending::Done:
      break;
    case platform::Appending::Missing:
      // The file vanished after it was read. rewrite writes it from entries_, which already holds
      // the pending entries.
      return rewrite();
    case platform::Appending::Failed:
      // pending_ is kept, so a later Flush may try again.
      return false;
  }
  fileBytes_ += pending_.size();
  pending_.clear();
  return true;
}

bool SoundCache::rewrite() {
  if (!usableFolder(true)) return false;
  std::vector<const CachedSound*> live;
  live.reserve(entries_.size());
  // The new file holds the entries in the map's order, not the old file's order.
  for (const auto& [path, entry] : entries_) live.push_back(&entry);
  const std::string bytes = CacheFileBytes(live);
  FileOps& ops = RealFileOps();
  ops.RemoveLeftovers(folder_);
  // On failure the counters and pending_ stay as they were.
  if (!ops.WriteFile(file_, bytes)) return false;
  fileBytes_ = bytes.size();
  deadBytes_ = 0;
  // The pending entries are already in entries_, so the new file includes them.
  pending_.clear();
  rewrite_ = false;
  return true;
}

}  // namespace kvx
