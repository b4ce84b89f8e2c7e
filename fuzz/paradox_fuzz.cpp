// Any bytes as a Paradox song table: refused with a message naming the file, or read whole, every
// row once, through the cursor and the browser's selections alike. A row rewritten with the
// values it holds (as undo puts them back) keeps them, a dry transaction adds a row and drops it
// again, and nothing of this changes a byte of the file.

#include <stdlib.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/paradox/paradox_journal.h"
#include "base/paradox/paradox_song_table.h"
#include "base/song_columns.h"
#include "base/song_table.h"
#include "fileops/file_ops.h"

namespace {

namespace fs = std::filesystem;
using kvx::RootField;
using kvx::SongTable;

void Check(bool ok) {
  if (!ok) std::abort();
}

// A folder of this process's own for the table file, removed at the end.
class Scratch {
 public:
  Scratch() {
    std::string dir = (fs::temp_directory_path() / "kvx-paradox-fuzz.XXXXXX").string();
    Check(::mkdtemp(dir.data()) != nullptr);
    file_ = fs::path(dir) / "BaseSong.db";
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(file_.parent_path(), ec);
  }
  const fs::path& file() const { return file_; }

 private:
  fs::path file_;
};

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The song record's columns that the table has.
std::vector<std::string_view> PresentColumns(SongTable& t) {
  std::vector<std::string_view> present;
  for (const kvx::SongColumn& c : kvx::kSongColumns) {
    try {
      t.RequireColumn(c.name);
      present.push_back(c.name);
    } catch (const std::runtime_error&) {
    }
  }
  return present;
}

bool Has(const std::vector<std::string_view>& columns, std::string_view name) {
  for (std::string_view c : columns)
    if (c == name) return true;
  return false;
}

void ReadEveryRow(SongTable& t, std::int64_t rows, const std::vector<std::string_view>& columns) {
  std::int64_t seen = 0;
  for (bool more = t.First(); more; more = t.Next()) {
    ++seen;
    for (std::string_view c : columns) {
      (void)t.AsText(c);
      (void)t.AsDateTime(c);
      (void)t.AsInteger(c);
      (void)t.AsBoolean(c);
      (void)t.AsStored(c);
    }
  }
  Check(seen == rows);
}

// Every row is listed once in the whole list, and once under its root.
void CheckSelections(SongTable& t, std::int64_t rows) {
  for (RootField field : {RootField::Category, RootField::Artist, RootField::DateAdd}) {
    std::int64_t all = 0;
    t.SelectSongs(field, nullptr, [&](const kvx::SongListRow&) { ++all; });
    Check(all == rows);
    const std::vector<std::string> roots = t.SelectRoots(field);
    if (roots.size() > 64) continue;
    std::int64_t underRoots = 0;
    for (const std::string& root : roots)
      t.SelectSongs(field, &root, [&](const kvx::SongListRow&) { ++underRoots; });
    Check(underRoots == rows);
  }
}

// Equal to the bit: a number field may hold a NaN, which must come back as it was.
bool Same(const kvx::StoredValue& a, const kvx::StoredValue& b) {
  return a.kind == b.kind && a.integer == b.integer && a.text == b.text &&
         std::bit_cast<std::uint64_t>(a.real) == std::bit_cast<std::uint64_t>(b.real);
}

// The first row set to the values it holds reads back the same, as undo relies on.
void RewriteFirstRow(SongTable& t, const std::vector<std::string_view>& columns) {
  if (!t.First()) return;
  std::vector<kvx::StoredValue> before;
  for (std::string_view c : columns) before.push_back(t.AsStored(c));
  t.Edit();
  std::vector<bool> set(columns.size(), false);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    try {
      t.SetStored(columns[i], before[i]);
      set[i] = true;
    } catch (const std::runtime_error&) {
      // A column of a type that is never written.
    }
  }
  t.Post();
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (set[i]) Check(Same(t.AsStored(columns[i]), before[i]));
}

// A path every FPath column of this width holds whole.
constexpr std::string_view kNewPath = "\\FUZZ.MP3";

bool PathFits(SongTable& t) {
  for (const kvx::SongTableColumnInfo& c : t.Info().columns)
    if (kvx::SameColumnName(c.name, "FPath"))
      return c.type.size() > 1 && c.type[0] == 'A' && std::stoul(c.type.substr(1)) >= 9;
  return false;
}

void Exercise(SongTable& t) {
  const std::int64_t rows = t.RowCount();
  const std::vector<std::string_view> columns = PresentColumns(t);
  ReadEveryRow(t, rows, columns);
  if (Has(columns, "FName") && Has(columns, "FPath") && Has(columns, "FArtist") &&
      Has(columns, "FCategory") && Has(columns, "FDateAdd"))
    CheckSelections(t, rows);
  const bool pathFits = Has(columns, "FPath") && PathFits(t);

  try {
    t.BeginDryTransaction();
  } catch (const std::runtime_error&) {
    return;  // a table that is never written
  }
  RewriteFirstRow(t, columns);
  try {
    t.Append();
    if (pathFits) t.SetText("FPath", kNewPath);
    t.Post();
    Check(t.RowCount() == rows + 1);
    if (pathFits) Check(t.Locate(kNewPath) && t.AsText("FPath") == kNewPath);
  } catch (const std::runtime_error&) {
    // A full table.
  }
  t.RollbackTransaction();
  Check(t.RowCount() == rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  const fs::path& file = scratch.file();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    Check(out.good());
  }
  std::unique_ptr<SongTable> table;
  try {
    table = kvx::OpenParadoxSongTable(file, kvx::RealFileOps());
  } catch (const std::runtime_error& e) {
    Check(std::string_view(e.what()).find(file.string()) != std::string_view::npos);
  }
  // Once open, reading throws nothing: an escaping exception is a finding.
  if (table) Exercise(*table);
  Check(ReadAll(file) == bytes);
  Check(!fs::exists(kvx::paradox::JournalPathOf(file)));
  return 0;
}
