#pragma once
// A Paradox table held in memory: its header and the records of its block chain in chain order,
// with changes kept in memory until Commit writes them all or nothing through the table's
// rollback journal.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/paradox/paradox_format.h"
#include "fileops/file_ops.h"

namespace kvx::paradox {

// The message of a change refused because the table changed since this program read it.
std::string ChangedSinceReadMessage(const std::filesystem::path& path);

class TableFile {
 public:
  // Reads the table at `path` (a journal left beside it must have been rolled back first).
  // Throws std::runtime_error with the user's message naming the file: not a table, encrypted,
  // damaged header or chain.
  static TableFile Load(const std::filesystem::path& path);

  const Header& header() const { return header_; }
  std::size_t RowCount() const { return rows_.size(); }
  // The record of row `row` (chain order), header().recordSize bytes.
  const char* Record(std::size_t row) const {
    const RowRef& r = rows_[row];
    return blocks_[r.block].bytes.data() + kBlockHeadSize + r.slot * header_.recordSize;
  }

  // Replaces a row's record.
  void Rewrite(std::size_t row, std::string_view record);
  // Adds a record after the last row: into the logical last block while it has room, else into a
  // new block at the end of the file linked after it. Throws when the file has no block left.
  std::size_t Append(std::string_view record);
  // Removes a row; the later records of its block move up. A block left empty leaves the chain.
  void Delete(std::size_t row);
  // Hands out the next autoincrement value.
  std::uint32_t NextAutoIncrement();

  bool Changed() const { return changed_; }
  // True when the file at `path` is still the one this object last read or wrote: the same file,
  // size, times and header (whose change counter every commit bumps).
  bool Current(const std::filesystem::path& path) const;
  // Writes every change since the last commit: the journal (flushed), the blocks, the header, a
  // flush, then the journal's removal. A file changed by someone else since it was read is not
  // written over: that throws too. A failed step rolls the file back and throws; the caller must
  // then load the table again, as memory still holds the changes. The caller holds the table's
  // lock, so that no other writer comes between the check and the writes.
  void Commit(FileOps& ops, const std::filesystem::path& path);

 private:
  struct Block {
    std::uint16_t number = 0;
    std::string bytes;
    std::size_t count = 0;
    bool dirty = false;
  };
  struct RowRef {
    std::uint32_t block;
    std::uint32_t slot;
  };

  void setCount(Block& b, std::size_t count);
  void unlink(std::uint32_t index);

  // The file as this object last read or wrote it.
  struct Stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stampOf(const std::filesystem::path& path);

  Header header_;
  std::uint64_t fileSize_ = 0;
  Stamp stamp_;
  std::vector<Block> blocks_;
  std::vector<RowRef> rows_;
  bool changed_ = false;
};

}  // namespace kvx::paradox
