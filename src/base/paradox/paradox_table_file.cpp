/*
 * Loads a Paradox table file into memory whole, checks its header and walks the block chain from
 * the header's first block, recording for each row the position in blocks_ and the slot that holds
 * it. Rewrite, Append, Delete and NextAutoIncrement change only the in-memory blocks and header,
 * marking touched blocks dirty and the table changed. Commit first checks that the file is still
 * as last read. It then saves the old bytes of every region it will overwrite into a journal,
 * writes the dirty blocks and the header, flushes, and removes the journal, rolling back from the
 * journal on failure. RowRef.block is a position in blocks_, so removing a block renumbers the
 * later RowRefs.
 */
#include "base/paradox/paradox_table_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/paradox/paradox_journal.h"
#include "fileops/whole_file.h"
#include "platform/input_file.h"

namespace kvx::paradox {
namespace {

namespace fs = std::filesystem;

// Marked noreturn, so the Damaged case in Load and the chain checks need no break or return after
// the call.
[[noreturn]] void damaged(const fs::path& path, const std::string& detail) {
  throw std::runtime_error("Таблица песен " + path.string() + " повреждена: " + detail);
}

// One contiguous write for Commit: adjacent dirty blocks are merged into a single Region before
// the header's Region is added.
struct Region {
  std::uint64_t offset;
  std::string bytes;
};

// The bytes of `path` in [offset, offset + size) that exist; shorter at the file's end.
std::string readAt(const fs::path& path, std::uint64_t offset, std::size_t size) {
  std::string out(size, '\0');
  const platform::InputFile file(path);
  if (!file) throw std::runtime_error("Не удаётся прочитать таблицу песен " + path.string());
  // A failed read (empty optional) gives an empty string and a read cut short at the end of the
  // file gives fewer bytes, so callers compare lengths as well as contents.
  out.resize(file.ReadAt(offset, out.data(), size).value_or(0));
  return out;
}

}  // namespace

std::string ChangedSinceReadMessage(const fs::path& path) {
  return "Таблица песен " + path.string() +
         " изменена другой программой после того, как была прочитана; "
         "изменения этой записи не сохранены";
}

// Identity (volume and file id), size and both times; a file LookAt cannot see gives a
// default-constructed Stamp.
TableFile::Stamp TableFile::stampOf(const fs::path& path) {
  const std::optional<platform::FileFacts> facts = platform::LookAt(path);
  if (!facts) return {};
  return {facts->volume, facts->file, facts->size, facts->modifiedNs, facts->changedNs};
}

bool TableFile::Current(const fs::path& path) const {
  // Both checks must pass: the stamp catches a replaced, resized or retouched file, and comparing
  // the raw header catches a change the stamp misses, since every Commit bumps the header's change
  // count.
  return stampOf(path) == stamp_ && readAt(path, 0, header_.raw.size()) == header_.raw;
}

TableFile TableFile::Load(const fs::path& path) {
  // The stamp is taken before the bytes are read, so a change made during the read leaves the
  // stamp stale and the next Current fails instead of hiding it.
  const Stamp stamp = stampOf(path);
  FileBytes read = ReadWholeFile(path);
  if (!read)
    throw std::runtime_error(
        WithCause("Не удаётся прочитать таблицу песен " + path.string(), read.result));
  std::string bytes = std::move(read.bytes);

  HeaderResult parsed = ParseHeader(bytes, bytes.size());
  switch (parsed.problem) {
    case Problem::None:
      break;
    case Problem::NotATable:
      throw std::runtime_error("Файл " + path.string() + " не является таблицей песен");
    case Problem::Encrypted:
      throw std::runtime_error("Таблица песен " + path.string() +
                               " зашифрована паролем; такие таблицы не читаются");
    case Problem::Damaged:
      damaged(path, parsed.detail);
  }
  TableFile t;
  t.stamp_ = stamp;
  t.header_ = std::move(parsed.header);
  t.fileSize_ = bytes.size();
  const Header& h = t.header_;
  // Records per block, rounded down: with 1000 bytes after the block head and 300-byte records, 3
  // fit and 100 bytes go unused.
  const std::size_t capacity = (h.blockSize - kBlockHeadSize) / h.recordSize;
  // Block numbers start at 1, so slot 0 stays unused; a block seen twice means the chain loops.
  std::vector<bool> visited(std::size_t{h.fileBlocks} + 1, false);
  std::uint16_t n = h.firstBlock, last = 0;
  std::uint64_t total = 0;
  while (n != 0) {
    // Without the visited check, a cycle in the next links would loop forever.
    if (n > h.fileBlocks || visited[n]) damaged(path, "цепочка блоков нарушена");
    visited[n] = true;
    Block b;
    b.number = n;
    // Block n sits after the header at (n-1) blocks: with headerSize 2048 and blockSize 4096,
    // block 3 starts at 2048 + 2*4096 = 10240.
    b.bytes = bytes.substr(h.headerSize + std::size_t{n - 1u} * h.blockSize, h.blockSize);
    const BlockHead head = ReadBlockHead(b.bytes.data());
    const long add = head.addDataSize;
    const long size = static_cast<long>(h.recordSize);
    // addDataSize is (count-1)*recordSize, so -recordSize means empty and 0 means one record: with
    // 300-byte records, 600 gives (600+300)/300 = 3. A value that is not such a multiple or that
    // exceeds capacity marks the block damaged.
    if (add < -size || (add + size) % size != 0 ||
        static_cast<std::size_t>((add + size) / size) > capacity)
      damaged(path, "неверная длина данных блока " + std::to_string(n));
    b.count = static_cast<std::size_t>((add + size) / size);
    for (std::size_t s = 0; s < b.count; ++s)
      t.rows_.push_back(
          {static_cast<std::uint32_t>(t.blocks_.size()), static_cast<std::uint32_t>(s)});
    total += b.count;
    t.blocks_.push_back(std::move(b));
    last = n;
    n = head.next;
  }
  // The walk must end at the header's last block and count exactly its records.
  if (last != h.lastBlock) damaged(path, "цепочка блоков кончается не последним блоком");
  if (total != h.numRecords) damaged(path, "число записей в блоках не равно числу в заголовке");
  return t;
}

void TableFile::setCount(Block& b, std::size_t count) {
  BlockHead head = ReadBlockHead(b.bytes.data());
  // Same encoding Load decodes: count 0 stores -recordSize. Only the block is marked dirty;
  // callers set changed_.
  head.addDataSize = static_cast<std::int16_t>((static_cast<long>(count) - 1) *
                                               static_cast<long>(header_.recordSize));
  WriteBlockHead(b.bytes.data(), head);
  b.count = count;
  b.dirty = true;
}

void TableFile::Rewrite(std::size_t row, std::string_view record) {
  // rows_.at throws std::out_of_range for a row past the end; record must hold at least recordSize
  // bytes, as exactly that many are compared and copied.
  const RowRef& r = rows_.at(row);
  Block& b = blocks_[r.block];
  char* at = b.bytes.data() + kBlockHeadSize + r.slot * header_.recordSize;
  // An identical record leaves the block clean and changed_ untouched, so Commit may skip writing.
  if (std::memcmp(at, record.data(), header_.recordSize) == 0) return;
  std::memcpy(at, record.data(), header_.recordSize);
  b.dirty = true;
  changed_ = true;
}

std::size_t TableFile::Append(std::string_view record) {
  const std::size_t capacity = (header_.blockSize - kBlockHeadSize) / header_.recordSize;
  if (header_.numRecords == 0xFFFFFFFFu)
    throw std::runtime_error("Таблица песен заполнена: в ней нет места для новой строки");
  // A new block is needed when the chain is empty or its last block is full; it always takes
  // number fileBlocks+1 at the end of the file.
  if (blocks_.empty() || blocks_.back().count >= capacity) {
    if (header_.fileBlocks == 0xFFFF)
      throw std::runtime_error("Таблица песен заполнена: в файле нет места для нового блока");
    Block b;
    b.number = static_cast<std::uint16_t>(header_.fileBlocks + 1);
    b.bytes.assign(header_.blockSize, '\0');
    BlockHead head;
    // The old last block's next link now points to the new block, so it too must be written.
    if (!blocks_.empty()) {
      Block& prev = blocks_.back();
      head.prev = prev.number;
      BlockHead prevHead = ReadBlockHead(prev.bytes.data());
      prevHead.next = b.number;
      WriteBlockHead(prev.bytes.data(), prevHead);
      prev.dirty = true;
    }
    WriteBlockHead(b.bytes.data(), head);
    header_.fileBlocks = b.number;
    ++header_.usedBlocks;
    header_.lastBlock = b.number;
    // firstBlock 0 means an empty chain, as unlink leaves it after removing the only block.
    if (header_.firstBlock == 0) header_.firstBlock = b.number;
    blocks_.push_back(std::move(b));
  }
  Block& b = blocks_.back();
  std::memcpy(b.bytes.data() + kBlockHeadSize + b.count * header_.recordSize, record.data(),
              header_.recordSize);
  // The new row's slot is the block's old count; setCount then stores count+1 in the block head.
  rows_.push_back(
      {static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(b.count)});
  setCount(b, b.count + 1);
  ++header_.numRecords;
  changed_ = true;
  return rows_.size() - 1;
}

void TableFile::Delete(std::size_t row) {
  const RowRef gone = rows_.at(row);
  Block& b = blocks_[gone.block];
  char* records = b.bytes.data() + kBlockHeadSize;
  const std::size_t size = header_.recordSize;
  // Later records of the block move up one slot: with count 5, deleting slot 1 moves slots 2..4 to
  // 1..3, then slot 4 is zeroed.
  std::memmove(records + gone.slot * size, records + (gone.slot + 1) * size,
               (b.count - gone.slot - 1) * size);
  std::memset(records + (b.count - 1) * size, 0, size);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  // Only the following rows of the same block change slot; since a block's rows are contiguous,
  // the loop stops at the first row of another block.
  for (std::size_t r = row; r < rows_.size() && rows_[r].block == gone.block; ++r) --rows_[r].slot;
  setCount(b, b.count - 1);
  --header_.numRecords;
  changed_ = true;
  // The block is unlinked only after its count reaches zero; its bytes in the file are left as
  // they are.
  if (b.count == 0) unlink(gone.block);
}

// Readers count a chained block's records from its data size and take an empty one for a full
// one; an emptied block leaves the chain, its place in the file unused.
void TableFile::unlink(std::uint32_t index) {
  // Since blocks_ is in chain order, the neighbours in the vector are the block's neighbours in
  // the chain.
  Block* prev = index > 0 ? &blocks_[index - 1] : nullptr;
  Block* next = index + 1 < blocks_.size() ? &blocks_[index + 1] : nullptr;
  if (prev) {
    BlockHead head = ReadBlockHead(prev->bytes.data());
    head.next = next ? next->number : 0;
    WriteBlockHead(prev->bytes.data(), head);
    prev->dirty = true;
  } else {
    header_.firstBlock = next ? next->number : 0;
  }
  if (next) {
    BlockHead head = ReadBlockHead(next->bytes.data());
    head.prev = prev ? prev->number : 0;
    WriteBlockHead(next->bytes.data(), head);
    next->dirty = true;
  } else {
    header_.lastBlock = prev ? prev->number : 0;
  }
  // fileBlocks stays unchanged, so Append never reuses the emptied block's number.
  --header_.usedBlocks;
  blocks_.erase(blocks_.begin() + index);
  // Positions after the erased one shift down by one, so RowRefs pointing past it are renumbered.
  for (RowRef& r : rows_)
    if (r.block > index) --r.block;
}

std::uint32_t TableFile::NextAutoIncrement() {
  // Marks the table changed so that Commit writes the header carrying the new value.
  changed_ = true;
  return ++header_.autoIncrement;
}

void TableFile::Commit(FileOps& ops, const fs::path& path) {
  if (!changed_) return;
  // The check runs before any write, so a file changed by someone else is never overwritten.
  if (!Current(path)) throw std::runtime_error(ChangedSinceReadMessage(path));
  StoreCounts(header_);
  // These run before the regions are built, so the header written at offset 0 carries the bumped
  // change count that Current compares later.
  BumpChangeCount(header_);
  // Dirty blocks in file order, neighbours merged into one write.
  std::vector<const Block*> dirty;
  for (const Block& b : blocks_)
    if (b.dirty) dirty.push_back(&b);
  // Chain order need not be file order, so sorting by block number is what lets neighbours in the
  // file merge.
  std::sort(dirty.begin(), dirty.end(),
            [](const Block* a, const Block* b) { return a->number < b->number; });
  std::vector<Region> regions;
  for (const Block* b : dirty) {
    const std::uint64_t offset =
        header_.headerSize + std::uint64_t{b->number - 1u} * header_.blockSize;
    // With blockSize 4096, if block 4's region ends exactly where block 5 starts, the two become
    // one write.
    if (!regions.empty() && regions.back().offset + regions.back().bytes.size() == offset)
      regions.back().bytes += b->bytes;
    else
      regions.push_back({offset, b->bytes});
  }
  // The header is queued last, so it is written after every block.
  regions.push_back({0, header_.raw});

  Journal journal;
  journal.originalSize = fileSize_;
  std::uint64_t newSize = fileSize_;
  for (const Region& r : regions) {
    // Only bytes that existed before are saved; a region wholly past the old end has none, and
    // originalSize records the old length.
    if (r.offset < fileSize_)
      journal.entries.push_back({r.offset, readAt(path, r.offset, r.bytes.size())});
    newSize = std::max<std::uint64_t>(newSize, r.offset + r.bytes.size());
  }
  const fs::path journalPath = JournalPathOf(path);
  // If the journal cannot be written, the table is not touched and there is nothing to roll back.
  FileResult result = ops.WriteFile(journalPath, EncodeJournal(journal));
  if (result) {
    for (const Region& r : regions)
      if (result) result = ops.WriteAt(path, r.offset, r.bytes);
    if (result) result = ops.Flush(path);
    if (result) result = ops.Remove(journalPath);
    if (!result) {
      try {
        // Any runtime_error from the rollback is swallowed so that the write failure is the error
        // reported.
        RollBack(ops, path);
      } catch (const std::runtime_error&) {
        // The journal stays; the next open rolls back.
      }
    }
  }
  if (!result)
    throw std::runtime_error(WithCause("Не удаётся записать таблицу песен " + path.string() +
                                           "; изменения этой записи не сохранены",
                                       result));
  // Dirty flags, size and stamp are updated only after a full success; a failed Commit leaves
  // memory holding the changes.
  for (Block& b : blocks_) b.dirty = false;
  fileSize_ = newSize;
  // Restamping after our own write keeps the next Current from mistaking this commit for someone
  // else's.
  stamp_ = stampOf(path);
  changed_ = false;
}

}  // namespace kvx::paradox
