#pragma once
// The bytes of a Paradox table file (.DB): its header with the field list, the head of a data
// block, and how values are stored in a record. Parsing never throws; what is wrong with the bytes
// comes back as a problem with a Russian detail for the user's message.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::paradox {

enum FieldType : std::uint8_t {
  kAlpha = 0x01,
  kDate = 0x02,
  kShort = 0x03,
  kLong = 0x04,
  kMoney = 0x05,
  kNumber = 0x06,
  kLogical = 0x09,
  kMemo = 0x0C,
  kBlob = 0x0D,
  kFormattedMemo = 0x0E,
  kOle = 0x0F,
  kGraphic = 0x10,
  kTime = 0x14,
  kTimestamp = 0x15,
  kAutoIncrement = 0x16,
  kBcd = 0x17,
  kBytes = 0x18,
};

// Header offsets of the values the engine reads or keeps up to date.
inline constexpr std::size_t kNumRecordsAt = 0x06;
inline constexpr std::size_t kUsedBlocksAt = 0x0A;
inline constexpr std::size_t kFileBlocksAt = 0x0C;
inline constexpr std::size_t kFirstBlockAt = 0x0E;
inline constexpr std::size_t kLastBlockAt = 0x10;
inline constexpr std::size_t kAutoIncrementAt = 0x49;
inline constexpr std::size_t kChangeCountAt = 0x2D;

// The 6 bytes that start every data block.
inline constexpr std::size_t kBlockHeadSize = 6;

// Days from 1 January of the year 1 (day 1) to 30 December 1899, the date-time epoch.
inline constexpr double kEpochDay = 693594;
inline constexpr double kMsPerDay = 86400000;

struct Field {
  std::string name;  // in the table's code page
  std::uint8_t type = 0;
  std::size_t size = 0;    // bytes in the record
  std::size_t offset = 0;  // from the record's start
};

struct Header {
  std::string raw;  // the header's bytes; written back with only the counts changed
  std::size_t recordSize = 0;
  std::size_t headerSize = 0;
  std::size_t blockSize = 0;
  std::uint8_t fileType = 0;
  std::uint8_t versionId = 0;
  std::uint32_t numRecords = 0;
  std::uint16_t usedBlocks = 0;
  std::uint16_t fileBlocks = 0;
  std::uint16_t firstBlock = 0;
  std::uint16_t lastBlock = 0;
  std::uint16_t keyFields = 0;
  std::uint32_t autoIncrement = 0;
  std::uint16_t codePage = 0;  // 0 when the header holds none (before level 4)
  std::uint8_t sortOrder = 0;
  std::vector<Field> fields;
  std::string sortOrderName;
};

enum class Problem { None, NotATable, Damaged, Encrypted };

struct HeaderResult {
  Header header;
  Problem problem = Problem::None;
  std::string detail;  // Russian, for the message when problem is not None
};

// Reads the header from the first bytes of a file of `fileSize` bytes. NotATable when the bytes
// are plainly no Paradox table; Damaged when they start like one but do not hold together.
HeaderResult ParseHeader(std::string_view bytes, std::uint64_t fileSize);

// Writes the counts, block numbers and autoincrement of `h` into `h.raw`.
void StoreCounts(Header& h);
// Counts one more change in `h.raw`'s change counter, as the format's own engine does: a reader
// that kept the header can tell that the table changed even when its size and times did not.
void BumpChangeCount(Header& h);

// The level of the program that wrote a table of this version byte: 3, 4, 5 or 7.
int Level(std::uint8_t versionId);
// "A", "D", "S", ... for a field type; "?" for one not known.
const char* TypeLetter(std::uint8_t type);
// Bytes a field takes in the record for its type and size byte.
std::size_t StoredSize(std::uint8_t type, std::uint8_t sizeByte);

struct BlockHead {
  std::uint16_t next = 0;
  std::uint16_t prev = 0;
  std::int16_t addDataSize = 0;
};
BlockHead ReadBlockHead(const char* p);
void WriteBlockHead(char* p, const BlockHead& head);

// Values in records. Integers (S, I, +, D, T) are big-endian with the sign bit flipped; doubles
// ($, N, @) big-endian with the sign bit set when not negative and every bit inverted when
// negative. All zero bytes are NULL (nullopt).
std::optional<std::int64_t> ReadInteger(const char* p, std::size_t size);
void WriteInteger(char* p, std::size_t size, std::int64_t value);
std::optional<double> ReadDouble(const char* p);
void WriteDouble(char* p, double value);

// Little-endian integers of the header.
std::uint32_t ReadLe(std::string_view bytes, std::size_t at, std::size_t size);
void WriteLe(std::string& bytes, std::size_t at, std::size_t size, std::uint32_t value);

// One column of a table to be made.
struct FieldSpec {
  std::string name;
  std::uint8_t type;
  std::uint8_t size;
};

// The header of an empty, non-keyed table of level 7 with these fields in this code page and
// blocks of `blockKiB` KiB; the file of an empty table is its header alone.
std::string MakeHeader(const std::vector<FieldSpec>& fields, std::uint16_t codePage,
                       std::uint8_t blockKiB, std::string_view sortOrderName);

}  // namespace kvx::paradox
