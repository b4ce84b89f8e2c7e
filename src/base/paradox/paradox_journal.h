#pragma once
// The rollback journal of a Paradox table: the bytes a commit is about to overwrite and the file's
// size before it, written and flushed beside the table before the table is touched, removed once
// the commit is complete. A journal found beside a table means a commit did not finish; putting
// its bytes back returns the table to where it was before that commit.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileops/file_ops.h"

namespace kvx::paradox {

struct JournalEntry {
  std::uint64_t offset = 0;
  std::string bytes;  // as they were before the commit
};

struct Journal {
  std::uint64_t originalSize = 0;
  std::vector<JournalEntry> entries;
};

// "BaseSong.db" -> "BaseSong.db.kvj".
std::filesystem::path JournalPathOf(const std::filesystem::path& table);

std::string EncodeJournal(const Journal& journal);
// nullopt when the bytes are no complete journal.
std::optional<Journal> DecodeJournal(std::string_view bytes);

// Puts back what the journal beside `table` holds, cuts the table to its old size and removes
// the journal; does nothing when there is none. Throws std::runtime_error (Russian, naming the
// table) when the journal is damaged or a step fails; the journal then stays for the next try.
void RollBack(FileOps& ops, const std::filesystem::path& table);

}  // namespace kvx::paradox
