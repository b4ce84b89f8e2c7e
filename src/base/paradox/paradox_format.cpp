/*
 * Decodes and encodes the bytes of a Paradox .DB file. ParseHeader checks the header step by step
 * and builds a Header with its field list and a raw copy of the header bytes. StoreCounts and
 * BumpChangeCount later patch that copy in place, so every byte the engine does not track is
 * written back as read. Record values use big-endian forms with the sign bit flipped, in which
 * all-zero bytes mean NULL, while header numbers are little-endian through ReadLe and WriteLe.
 * MakeHeader lays out a new empty level 7 table in the same layout that ParseHeader reads.
 */
#include "base/paradox/paradox_format.h"

#include <bit>
#include <cstring>

namespace kvx::paradox {
namespace {

constexpr std::size_t kFixedHeaderEnd = 0x58;
constexpr std::size_t kExtendedHeaderEnd = 0x78;
constexpr std::size_t kNumFieldsAt = 0x21;
constexpr std::size_t kKeyFieldsAt = 0x23;
constexpr std::size_t kEncryptionAt = 0x25;
constexpr std::size_t kSortOrderAt = 0x29;
constexpr std::size_t kVersionAt = 0x39;
constexpr std::size_t kEncryption2At = 0x5C;
constexpr std::size_t kCodePageAt = 0x6A;
constexpr std::uint32_t kNotEncrypted = 0xFF00FF00;
constexpr std::uint8_t kLevel7 = 0x0C;

// Version bytes 5 and up have the extended header: field descriptions start at kExtendedHeaderEnd
// instead of kFixedHeaderEnd, and the header holds a code page and a second encryption word.
bool hasExtension(std::uint8_t versionId) { return versionId >= 5; }
// Bytes of the table-name area that ParseHeader skips before the field names, and that MakeHeader
// leaves zeroed at its level 7 size.
std::size_t tableNameSize(std::uint8_t versionId) { return versionId >= kLevel7 ? 261 : 79; }

// The size byte a type must have, or 0 when the table chooses it.
std::size_t fixedSize(std::uint8_t type) {
  switch (type) {
    case kDate:
    case kLong:
    case kTime:
    case kAutoIncrement:
      return 4;
    case kShort:
      return 2;
    case kMoney:
    case kNumber:
    case kTimestamp:
      return 8;
    case kLogical:
      return 1;
    default:
      return 0;
  }
}

// The accepted type bytes are 0x01–0x06, 0x09, 0x0C–0x10 and 0x14–0x18. Any other byte, such as
// 0x07 or 0x11, makes ParseHeader report Damaged.
bool knownType(std::uint8_t type) {
  return (type >= kAlpha && type <= kNumber) || type == kLogical ||
         (type >= kMemo && type <= kGraphic) || (type >= kTime && type <= kBytes);
}

// Memo, blob, formatted memo, OLE and graphic fields must have a size byte of at least 10. Info
// shows these sizes less 10.
bool isBlob(std::uint8_t type) { return type >= kMemo && type <= kGraphic; }

// The returned Header is left default-built; only the problem and detail are set.
HeaderResult fail(Problem problem, std::string detail) {
  HeaderResult r;
  r.problem = problem;
  r.detail = std::move(detail);
  return r;
}

}  // namespace

// Builds the value from the highest byte down, so bytes 34 12 at `at` with size 2 give 0x1234. A
// byte past the end of `bytes` reads as zero instead of being read out of range.
std::uint32_t ReadLe(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t v = 0;
  for (std::size_t i = size; i-- > 0;)
    v = (v << 8) | static_cast<unsigned char>(at + i < bytes.size() ? bytes[at + i] : 0);
  return v;
}

// Writes the lowest byte first. `bytes` must already be at least at+size long, because nothing
// here grows it.
void WriteLe(std::string& bytes, std::size_t at, std::size_t size, std::uint32_t value) {
  for (std::size_t i = 0; i < size; ++i)
    bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Version bytes 3–4 give level 3, 5–9 give 4, 0x0A–0x0B give 5, and 0x0C and up give 7.
int Level(std::uint8_t versionId) {
  if (versionId >= kLevel7) return 7;
  if (versionId >= 0x0A) return 5;
  if (versionId >= 5) return 4;
  return 3;
}

const char* TypeLetter(std::uint8_t type) {
  switch (type) {
    case kAlpha:
      return "A";
    case kDate:
      return "D";
    case kShort:
      return "S";
    case kLong:
      return "I";
    case kMoney:
      return "$";
    case kNumber:
      return "N";
    case kLogical:
      return "L";
    case kMemo:
      return "M";
    case kBlob:
      return "B";
    case kFormattedMemo:
      return "F";
    case kOle:
      return "O";
    case kGraphic:
      return "G";
    case kTime:
      return "T";
    case kTimestamp:
      return "@";
    case kAutoIncrement:
      return "+";
    case kBcd:
      return "#";
    case kBytes:
      return "Y";
    default:
      return "?";
  }
}

// A BCD field always takes 17 bytes whatever its size byte holds; every other type takes its size
// byte. ParseHeader and MakeHeader both size records through this.
std::size_t StoredSize(std::uint8_t type, std::uint8_t sizeByte) {
  return type == kBcd ? 17 : sizeByte;
}

HeaderResult ParseHeader(std::string_view bytes, std::uint64_t fileSize) {
  // Fewer bytes than the fixed header cannot be judged, so they count as no table rather than as a
  // damaged one.
  if (bytes.size() < kFixedHeaderEnd || fileSize < kFixedHeaderEnd)
    return fail(Problem::NotATable, "");
  Header h;
  h.recordSize = ReadLe(bytes, 0x00, 2);
  h.headerSize = ReadLe(bytes, 0x02, 2);
  h.fileType = static_cast<std::uint8_t>(bytes[0x04]);
  const unsigned blockKiB = static_cast<unsigned char>(bytes[0x05]);
  h.versionId = static_cast<std::uint8_t>(bytes[kVersionAt]);
  const std::size_t numFields = ReadLe(bytes, kNumFieldsAt, 2);
  // Failing any of these checks means NotATable, not Damaged, so LooksLikeParadoxTable rejects
  // only files that fail them. Block sizes of 1, 2, 3, 4, 8, 16 or 32 KiB pass.
  const bool plausible = (h.fileType == 0 || h.fileType == 2) &&
                         (blockKiB == 1 || blockKiB == 2 || blockKiB == 3 || blockKiB == 4 ||
                          blockKiB == 8 || blockKiB == 16 || blockKiB == 32) &&
                         h.versionId >= 3 && h.versionId <= 0x0C && h.recordSize > 0 &&
                         numFields > 0 && numFields <= 255 && h.headerSize >= kFixedHeaderEnd;
  if (!plausible) return fail(Problem::NotATable, "");
  if (h.headerSize > fileSize || h.headerSize > bytes.size())
    return fail(Problem::Damaged, "файл короче своего заголовка");
  // From here on, every read stays inside the header, and h.raw keeps exactly headerSize bytes.
  bytes = bytes.substr(0, h.headerSize);

  const std::uint32_t encryption = ReadLe(bytes, kEncryptionAt, 4);
  // Zero and kNotEncrypted both mean the table is not encrypted. The second word is checked only
  // when the extended header is present and the header is long enough to hold it.
  if ((encryption != 0 && encryption != kNotEncrypted) ||
      (hasExtension(h.versionId) && h.headerSize >= kExtendedHeaderEnd &&
       ReadLe(bytes, kEncryption2At, 4) != 0 && ReadLe(bytes, kEncryption2At, 4) != kNotEncrypted))
    return fail(Problem::Encrypted, "");

  h.blockSize = blockKiB * 1024;
  h.numRecords = ReadLe(bytes, kNumRecordsAt, 4);
  h.usedBlocks = static_cast<std::uint16_t>(ReadLe(bytes, kUsedBlocksAt, 2));
  h.fileBlocks = static_cast<std::uint16_t>(ReadLe(bytes, kFileBlocksAt, 2));
  h.firstBlock = static_cast<std::uint16_t>(ReadLe(bytes, kFirstBlockAt, 2));
  h.lastBlock = static_cast<std::uint16_t>(ReadLe(bytes, kLastBlockAt, 2));
  h.keyFields = static_cast<std::uint16_t>(ReadLe(bytes, kKeyFieldsAt, 2));
  h.autoIncrement = ReadLe(bytes, kAutoIncrementAt, 4);
  h.sortOrder = static_cast<std::uint8_t>(bytes[kSortOrderAt]);

  std::size_t at = hasExtension(h.versionId) ? kExtendedHeaderEnd : kFixedHeaderEnd;
  if (hasExtension(h.versionId)) {
    if (h.headerSize < kExtendedHeaderEnd)
      return fail(Problem::Damaged, "заголовок слишком короток");
    h.codePage = static_cast<std::uint16_t>(ReadLe(bytes, kCodePageAt, 2));
  }
  // Each field description is two bytes, the type and then the size byte, so n fields need 2n
  // bytes here.
  if (at + numFields * 2 > bytes.size())
    return fail(Problem::Damaged, "поля не умещаются в заголовке");
  std::size_t offset = 0;
  for (std::size_t i = 0; i < numFields; ++i) {
    Field f;
    f.type = static_cast<std::uint8_t>(bytes[at + 2 * i]);
    const auto sizeByte = static_cast<std::uint8_t>(bytes[at + 2 * i + 1]);
    if (!knownType(f.type)) return fail(Problem::Damaged, "неизвестный тип поля");
    const std::size_t fixed = fixedSize(f.type);
    // For example, a kLong field with size byte 2 fails because its type fixes 4, and a memo with
    // size byte 9 fails the blob minimum of 10.
    if ((fixed && sizeByte != fixed) || sizeByte == 0 || (isBlob(f.type) && sizeByte < 10))
      return fail(Problem::Damaged, "неверный размер поля");
    f.size = StoredSize(f.type, sizeByte);
    f.offset = offset;
    offset += f.size;
    h.fields.push_back(std::move(f));
  }
  if (offset != h.recordSize) return fail(Problem::Damaged, "размер записи не равен сумме полей");
  // A record has to fit in one block after the block's 6-byte head.
  if (h.recordSize + kBlockHeadSize > h.blockSize)
    return fail(Problem::Damaged, "запись больше блока");

  // Skips the field descriptions, 4 bytes, 4 bytes per field and the table-name area to reach the
  // NUL-terminated field names. For three fields at level 7 that is 0x78 + 6 + 4 + 12 + 261.
  at += numFields * 2 + 4 + numFields * 4 + tableNameSize(h.versionId);
  for (Field& f : h.fields) {
    // A name with no NUL before the header's end, or one that starts past the end, fails the whole
    // header.
    const std::size_t end = at < bytes.size() ? bytes.find('\0', at) : std::string_view::npos;
    if (end == std::string_view::npos)
      return fail(Problem::Damaged, "имена полей не умещаются в заголовке");
    f.name.assign(bytes.substr(at, end - at));
    at = end + 1;
  }
  // Skips the two bytes per field that follow the names, where MakeHeader writes the field numbers
  // 1 to n. The sort order name comes after them.
  at += numFields * 2;
  // The sort order name is optional: when it is missing or has no NUL inside the header,
  // sortOrderName stays empty and the header still parses.
  if (at < bytes.size()) {
    const std::size_t end = bytes.find('\0', at);
    if (end != std::string_view::npos) h.sortOrderName.assign(bytes.substr(at, end - at));
  }

  // Every block counted in fileBlocks must lie inside the file after the header. The sum is done
  // in 64 bits so a large count cannot wrap.
  if (h.headerSize + std::uint64_t{h.fileBlocks} * h.blockSize > fileSize)
    return fail(Problem::Damaged, "файл короче своих блоков");
  // Block number 0 stands for no block. It is accepted as firstBlock only when there are no
  // records.
  if (h.firstBlock > h.fileBlocks || h.lastBlock > h.fileBlocks ||
      (h.numRecords > 0 && h.firstBlock == 0))
    return fail(Problem::Damaged, "неверные номера блоков в заголовке");
  h.raw.assign(bytes);
  HeaderResult r;
  r.header = std::move(h);
  return r;
}

// Patches only these six values in h.raw. Every other header byte keeps what ParseHeader read or
// MakeHeader wrote.
void StoreCounts(Header& h) {
  WriteLe(h.raw, kNumRecordsAt, 4, h.numRecords);
  WriteLe(h.raw, kUsedBlocksAt, 2, h.usedBlocks);
  WriteLe(h.raw, kFileBlocksAt, 2, h.fileBlocks);
  WriteLe(h.raw, kFirstBlockAt, 2, h.firstBlock);
  WriteLe(h.raw, kLastBlockAt, 2, h.lastBlock);
  WriteLe(h.raw, kAutoIncrementAt, 4, h.autoIncrement);
}

// The counter is a single byte and wraps from 255 back to 0.
void BumpChangeCount(Header& h) {
  char& count = h.raw[kChangeCountAt];
  count = static_cast<char>(static_cast<unsigned char>(count) + 1);
}

// The next and prev block numbers are unsigned little-endian words. addDataSize is read as a
// signed 16-bit word.
BlockHead ReadBlockHead(const char* p) {
  std::string_view b(p, kBlockHeadSize);
  return {static_cast<std::uint16_t>(ReadLe(b, 0, 2)), static_cast<std::uint16_t>(ReadLe(b, 2, 2)),
          static_cast<std::int16_t>(ReadLe(b, 4, 2))};
}

// The head is built in a scratch string because WriteLe works on a std::string, then copied to
// `p`. `p` must have room for kBlockHeadSize bytes.
void WriteBlockHead(char* p, const BlockHead& head) {
  std::string b(kBlockHeadSize, '\0');
  WriteLe(b, 0, 2, head.next);
  WriteLe(b, 2, 2, head.prev);
  WriteLe(b, 4, 2, static_cast<std::uint16_t>(head.addDataSize));
  std::memcpy(p, b.data(), kBlockHeadSize);
}

std::optional<std::int64_t> ReadInteger(const char* p, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  // All-zero bytes are NULL, which is why a stored 0 looks different: a 2-byte 0 is stored as 80
  // 00.
  if (v == 0) return std::nullopt;
  const std::uint64_t sign = std::uint64_t{1} << (8 * size - 1);
  // Example for size 2: bytes 80 05 give 0x8005, and the xor gives 5. Bytes 7F FB give 0x7FFB, the
  // xor gives 0xFFFB, the sign bit is set, and 0xFFFB − 0x10000 = −5.
  v ^= sign;
  // Sign-extend from `size` bytes.
  if (v & sign) return static_cast<std::int64_t>(v) - static_cast<std::int64_t>(sign << 1);
  return static_cast<std::int64_t>(v);
}

// Keeps only the low `size` bytes of `value`, so callers bring it into the field's range first, as
// writeInteger does. Writing 5 into 2 bytes gives 80 05.
void WriteInteger(char* p, std::size_t size, std::int64_t value) {
  const std::uint64_t sign = std::uint64_t{1} << (8 * size - 1);
  const std::uint64_t v = (static_cast<std::uint64_t>(value) ^ sign);
  for (std::size_t i = 0; i < size; ++i)
    p[i] = static_cast<char>((v >> (8 * (size - 1 - i))) & 0xFF);
}

std::optional<double> ReadDouble(const char* p) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  if (v == 0) return std::nullopt;
  const std::uint64_t top = std::uint64_t{1} << 63;
  // Undoes WriteDouble's encoding. A set top bit marks a non-negative value, so only that bit is
  // cleared; otherwise every bit is inverted back. Stored BF F0 00 … reads as 1.0.
  v = (v & top) ? (v & ~top) : ~v;
  return std::bit_cast<double>(v);
}

void WriteDouble(char* p, double value) {
  std::uint64_t v = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t top = std::uint64_t{1} << 63;
  // For 1.0 (0x3FF0…) the top bit is set, giving BF F0 00 … . For −1.0 (0xBFF0…) every bit is
  // inverted, giving 40 0F FF … . Plus or minus zero never becomes all zeros, so it stays apart
  // from NULL.
  v = (v & top) ? ~v : (v | top);
  for (std::size_t i = 0; i < 8; ++i) p[i] = static_cast<char>((v >> (8 * (7 - i))) & 0xFF);
}

std::string MakeHeader(const std::vector<FieldSpec>& fields, std::uint16_t codePage,
                       std::uint8_t blockKiB, std::string_view sortOrderName) {
  const std::size_t n = fields.size();
  // The tail is zero-filled to match what ParseHeader skips at the field names: 4 bytes, 4 bytes
  // per field, and the level 7 table-name area.
  std::string tail;  // what follows the field descriptions
  tail.append(4 + 4 * n + tableNameSize(kLevel7), '\0');
  for (const FieldSpec& f : fields) tail.append(f.name).push_back('\0');
  for (std::size_t i = 0; i < n; ++i) {
    tail.push_back(static_cast<char>((i + 1) & 0xFF));
    tail.push_back(static_cast<char>((i + 1) >> 8));
  }
  tail.append(sortOrderName).push_back('\0');
  const std::size_t used = kExtendedHeaderEnd + 2 * n + tail.size();
  // Rounds the header up to a whole multiple of 0x800 bytes, so 700 used bytes give 2048 and 2049
  // give 4096.
  const std::size_t headerSize = (used + 0x7FF) / 0x800 * 0x800;

  std::string h(headerSize, '\0');
  std::size_t recordSize = 0;
  // The record size comes from StoredSize, the same sum ParseHeader checks it against.
  for (const FieldSpec& f : fields) recordSize += StoredSize(f.type, f.size);
  WriteLe(h, 0x00, 2, static_cast<std::uint32_t>(recordSize));
  WriteLe(h, 0x02, 2, static_cast<std::uint32_t>(headerSize));
  h[0x04] = 2;  // not keyed
  h[0x05] = static_cast<char>(blockKiB);
  WriteLe(h, kNumFieldsAt, 2, static_cast<std::uint32_t>(n));
  h[kVersionAt] = static_cast<char>(kLevel7);
  WriteLe(h, 0x58, 2, kLevel7);
  WriteLe(h, 0x5A, 2, kLevel7);
  WriteLe(h, 0x64, 2, static_cast<std::uint32_t>(n + 1));
  WriteLe(h, 0x68, 2, static_cast<std::uint32_t>(n));
  WriteLe(h, kCodePageAt, 2, codePage);
  for (std::size_t i = 0; i < n; ++i) {
    h[kExtendedHeaderEnd + 2 * i] = static_cast<char>(fields[i].type);
    h[kExtendedHeaderEnd + 2 * i + 1] = static_cast<char>(fields[i].size);
  }
  // The tail goes right after the field descriptions. Everything past it up to headerSize stays
  // zero.
  h.replace(kExtendedHeaderEnd + 2 * n, tail.size(), tail);
  return h;
}

}  // namespace kvx::paradox
