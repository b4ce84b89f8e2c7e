/*
 * Encodes a table's rollback journal as a magic tag, the original file size, an entry count, and
 * each entry's offset, length and bytes, all little-endian, followed by an 8-byte hash of
 * everything before it. DecodeJournal checks the tag and the hash before it reads any field, and
 * it accepts only input that the entries use up exactly. RollBack decodes the journal found beside
 * a table, writes its bytes back, cuts the table to its old size and then deletes the journal.
 */
#include "base/paradox/paradox_journal.h"

#include <stdexcept>

#include "fileops/whole_file.h"

namespace kvx::paradox {
namespace {

constexpr std::string_view kMagic = "KVXJRNL1";

// Writes the lowest `size` bytes of `v`, the lowest first.
void put(std::string& out, std::uint64_t v, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads `size` bytes as little-endian and consumes them. When too few bytes are left it returns
// false and consumes nothing.
bool take(std::string_view& in, std::uint64_t& v, int size) {
  if (in.size() < static_cast<std::size_t>(size)) return false;
  v = 0;
  for (int i = size; i-- > 0;)
    v = (v << 8) | static_cast<unsigned char>(in[static_cast<std::size_t>(i)]);
  in.remove_prefix(static_cast<std::size_t>(size));
  return true;
}

// Each byte is xored in and then multiplied through in 64 bits, so a journal cut short or altered
// fails decoding unless its hash happens to match.
std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t h = 1469598103934665603ULL;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace

std::filesystem::path JournalPathOf(const std::filesystem::path& table) {
  std::filesystem::path p = table;
  p += ".kvj";
  return p;
}

std::string EncodeJournal(const Journal& journal) {
  std::string out(kMagic);
  put(out, journal.originalSize, 8);
  put(out, journal.entries.size(), 4);
  for (const JournalEntry& e : journal.entries) {
    put(out, e.offset, 8);
    put(out, e.bytes.size(), 4);
    out += e.bytes;
  }
  put(out, checksum(out), 8);
  return out;
}

std::optional<Journal> DecodeJournal(std::string_view bytes) {
  // The smallest input accepted is the tag plus the 8-byte hash.
  if (bytes.size() < kMagic.size() + 8 || bytes.substr(0, kMagic.size()) != kMagic)
    return std::nullopt;
  std::string_view sum = bytes.substr(bytes.size() - 8);
  std::uint64_t stored = 0;
  // The hash covers the tag as well as the body.
  if (!take(sum, stored, 8) || stored != checksum(bytes.substr(0, bytes.size() - 8)))
    return std::nullopt;
  std::string_view in = bytes.substr(kMagic.size(), bytes.size() - 8 - kMagic.size());
  Journal j;
  std::uint64_t count = 0;
  if (!take(in, j.originalSize, 8) || !take(in, count, 4)) return std::nullopt;
  for (std::uint64_t i = 0; i < count; ++i) {
    JournalEntry e;
    std::uint64_t size = 0;
    // An entry whose length runs past the bytes left before the hash makes the whole journal
    // invalid.
    if (!take(in, e.offset, 8) || !take(in, size, 4) || in.size() < size) return std::nullopt;
    e.bytes.assign(in.substr(0, size));
    in.remove_prefix(size);
    j.entries.push_back(std::move(e));
  }
  // Bytes left over after the counted entries also make the journal invalid.
  if (!in.empty()) return std::nullopt;
  return j;
}

void RollBack(FileOps& ops, const std::filesystem::path& table) {
  const std::filesystem::path path = JournalPathOf(table);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
  const auto journal = DecodeJournal(ReadWholeFile(path).bytes);
  if (!journal)
    throw std::runtime_error("Журнал отката таблицы песен " + table.string() +
                             " повреждён; таблица не открыта: " + path.string());
  bool ok = true;
  // The && stops at the first failed step. The journal is removed only after every write and the
  // truncation have succeeded, so any failure leaves it for the next try.
  for (const JournalEntry& e : journal->entries) ok = ok && ops.WriteAt(table, e.offset, e.bytes);
  ok = ok && ops.Truncate(table, journal->originalSize) && ops.Remove(path);
  if (!ok)
    throw std::runtime_error("Не удаётся вернуть таблицу песен " + table.string() +
                             " к последней целой записи; журнал оставлен: " + path.string());
}

}  // namespace kvx::paradox
