#pragma once
// A cheap fingerprint of a file: its size and a hash of its first and last 64 KiB. Enough to tell
// whether a file is still the one a run made, without reading a whole song.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kvx {

// How a print was hashed. Journals written before XXH3 carry Fnv prints, checked the same way.
enum class PrintKind { Fnv, Xxh3 };

struct FilePrint {
  PrintKind kind = PrintKind::Xxh3;
  std::uint64_t size = 0;
  // Fnv: the head's and the tail's hashes; Xxh3: the two halves of one 128-bit hash of both
  // spans and the size.
  std::uint64_t head = 0;
  std::uint64_t tail = 0;

  bool operator==(const FilePrint&) const = default;
  // "size:head:tail" for Fnv, "x3:size:head:tail" for Xxh3, the hashes in hex.
  std::string Text() const;
  static std::optional<FilePrint> FromText(std::string_view text);
};

// The fingerprint of a regular file; nullopt when there is none to read.
std::optional<FilePrint> PrintOf(const std::filesystem::path& file,
                                 PrintKind kind = PrintKind::Xxh3);

// The file's print made as `recorded` was, to be compared with it (Xxh3 when none was recorded).
std::optional<FilePrint> PrintLike(const std::filesystem::path& file,
                                   const std::optional<FilePrint>& recorded);

// A hash of `length` bytes of the file from `offset`; nullopt when they cannot all be read.
std::optional<std::uint64_t> HashOfRange(const std::filesystem::path& file, std::uint64_t offset,
                                         std::uint64_t length);

// The same hash of bytes in memory.
std::uint64_t HashOfBytes(std::string_view bytes);

// How many bytes the head and the tail hash cover at most.
inline constexpr std::uint64_t kPrintSpan = 64 * 1024;

}  // namespace kvx
