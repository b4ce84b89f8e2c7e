/*
 * Builds Paradox table files in memory for tests. The value helpers encode single field values in
 * their stored byte form. Col describes a column, Block describes one data block with its chain
 * links and records, and Table gathers the header fields and the blocks. Header lays out a
 * 0x800-byte header whose field list position and name area depend on the version. Bytes then
 * appends each block at a fixed size, so blocks sit in the file in vector order while their next
 * and prev links can describe any chain.
 */
#pragma once
// Paradox table files laid out byte by byte for tests, from the published description of the
// format and independently of the engine's own code: a header, then blocks in physical order,
// each with its chain links and records.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvx::test::px {

// Version bytes of the levels the tests cover.
inline constexpr std::uint8_t kV35 = 4, kV4 = 9, kV5 = 0x0B, kV7 = 0x0C;

// Writes the low size bytes of v in little-endian order at b[at]. Higher bytes of v are dropped,
// and b must already be long enough, since operator[] does not grow it.
inline void le(std::string& b, std::size_t at, std::size_t size, std::uint32_t v) {
  for (std::size_t i = 0; i < size; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Record values, big-endian as stored.
inline std::string Int(std::int64_t v, std::size_t size) {
  // Flipping the top bit of the size-byte two's-complement form makes the stored bytes sort as
  // unsigned numbers. For example, Int(80, 2) stores 0x80 0x50, and Int(-7, 2) stores 0x7F 0xF9.
  // Int(0) therefore differs from the all-zero Null.
  std::uint64_t u = static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << (8 * size - 1));
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(u >> (8 * (size - 1 - i)));
  return out;
}
inline std::string Dbl(double v) {
  std::uint64_t u = std::bit_cast<std::uint64_t>(v);
  // Positive values get their sign bit set and negative values are inverted whole, so the bytes
  // compare in numeric order. Dbl(0) is 0x80 followed by seven zero bytes, which differs from
  // Null(8).
  u = (u >> 63) ? ~u : (u | (std::uint64_t{1} << 63));
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<char>(u >> (8 * (7 - i)));
  return out;
}
inline std::string Null(std::size_t size) { return std::string(size, '\0'); }
// Cuts or NUL-pads text to exactly size bytes; a text of full width keeps no terminating NUL.
inline std::string Alpha(std::string_view text, std::size_t size) {
  std::string out(text.substr(0, size));
  out.resize(size, '\0');
  return out;
}
// True is stored as 0x81 and false as 0x80, which leaves an all-zero byte distinct from both.
inline std::string Bool(bool v) { return std::string(1, static_cast<char>(v ? 0x81 : 0x80)); }

struct Col {
  std::string name;
  std::uint8_t type;
  std::uint8_t size;  // the size byte (17 bytes are stored for # whatever it says)
};

inline std::size_t Stored(const Col& c) { return c.type == 0x17 ? 17 : c.size; }

struct Block {
  std::uint16_t next = 0, prev = 0;
  std::vector<std::string> records;  // each recordSize bytes
  std::string leftover;              // bytes after the records (old data)
};

struct Table {
  std::vector<Col> cols;
  std::uint8_t version = kV7;
  std::uint16_t codePage = 1251;
  std::uint8_t blockKiB = 1;
  std::uint8_t fileType = 2;
  std::uint16_t keyFields = 0;
  std::uint32_t encryption = 0;
  std::uint32_t autoIncrement = 0;
  std::uint16_t firstBlock = 0, lastBlock = 0;
  std::uint32_t numRecords = 0;
  std::uint16_t firstFreeBlock = 0;
  std::vector<Block> blocks;  // physical order: blocks[0] is block 1
  std::string sortOrderName = "ancyrr";

  // Record size is the sum of stored widths, so a 0x17 column adds 17 bytes whatever its size byte
  // says.
  std::size_t RecordSize() const {
    std::size_t n = 0;
    for (const Col& c : cols) n += Stored(c);
    return n;
  }

  std::string Header() const {
    const std::size_t headerSize = 0x800;
    std::string h(headerSize, '\0');
    le(h, 0x00, 2, static_cast<std::uint32_t>(RecordSize()));
    le(h, 0x02, 2, headerSize);
    h[0x04] = static_cast<char>(fileType);
    h[0x05] = static_cast<char>(blockKiB);
    le(h, 0x06, 4, numRecords);
    le(h, 0x0A, 2, static_cast<std::uint32_t>(blocks.size()));
    le(h, 0x0C, 2, static_cast<std::uint32_t>(blocks.size()));
    le(h, 0x0E, 2, firstBlock);
    le(h, 0x10, 2, lastBlock);
    le(h, 0x21, 2, static_cast<std::uint32_t>(cols.size()));
    le(h, 0x23, 2, keyFields);
    le(h, 0x25, 4, encryption);
    h[0x29] = 0x4C;  // sort order
    h[0x2D] = 7;     // change counters
    h[0x2E] = 3;
    h[0x39] = static_cast<char>(version);
    le(h, 0x49, 4, autoIncrement);
    le(h, 0x4D, 2, firstFreeBlock);
    std::size_t at = 0x58;
    // From version 5 on, the header also carries the encryption word at 0x5C and the code page,
    // and the field list starts at 0x78 instead of 0x58.
    if (version >= 5) {
      le(h, 0x5C, 4, encryption);
      le(h, 0x6A, 2, codePage);
      at = 0x78;
    }
    for (const Col& c : cols) {
      h[at++] = static_cast<char>(c.type);
      h[at++] = static_cast<char>(c.size);
    }
    // Skips, leaving zeros, 4 bytes, then 4 more per column, then a gap that depends on the
    // version (261 bytes from 0x0C, 79 before). The NUL-terminated column names follow.
    at += 4 + 4 * cols.size();
    at += version >= 0x0C ? 261 : 79;
    for (const Col& c : cols) {
      h.replace(at, c.name.size(), c.name);
      at += c.name.size() + 1;
    }
    // Field numbers 1..n, two bytes each, follow the names, and the sort order name comes after
    // them.
    for (std::size_t i = 0; i < cols.size(); ++i) {
      le(h, at, 2, static_cast<std::uint32_t>(i + 1));
      at += 2;
    }
    h.replace(at, sortOrderName.size(), sortOrderName);
    return h;
  }

  std::string Bytes() const {
    std::string out = Header();
    const std::size_t blockSize = blockKiB * 1024u;
    const std::size_t rs = RecordSize();
    for (const Block& b : blocks) {
      std::string bytes(blockSize, '\0');
      le(bytes, 0, 2, b.next);
      le(bytes, 2, 2, b.prev);
      // Stores (records − 1) × record size in 16 bits. One record gives 0 and three give 2 × rs,
      // while an empty block wraps to 0x10000 − rs.
      le(bytes, 4, 2,
         static_cast<std::uint32_t>((static_cast<long>(b.records.size()) - 1) *
                                    static_cast<long>(rs)) &
             0xFFFF);
      std::size_t at = 6;
      for (const std::string& r : b.records) {
        bytes.replace(at, rs, r);
        at += rs;
      }
      // Records and leftover must fit the block size, or replace grows the string and the block
      // comes out longer than the others.
      bytes.replace(at, b.leftover.size(), b.leftover);
      out += bytes;
    }
    return out;
  }
};

}  // namespace kvx::test::px
