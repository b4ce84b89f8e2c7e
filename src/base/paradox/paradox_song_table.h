#pragma once
// The song table in a Paradox table file. The table is read once into memory; the browser's
// selections and locate run there, with the order and results of the SQLite engine. Changes are
// written back by the table file's all-or-nothing commit: at each Post outside a transaction, else
// at the transaction's commit. Durations are converted by each column's type (T, @, N, D, ...).
//
// Processes share the table through the system's advisory lock on its file: a reader holds it
// shared while it reads the file, a writer alone for a whole transaction (or one write outside
// one), reading the file again first when another writer changed it. So no writer's commit is
// read half-done or written over, and a rollback journal is put back only by whoever holds the
// table alone, when its writer is gone. The legacy engine's lock files are honoured (a table they
// mark is not written) but never made: what they hold is not described.
//
// Keyed tables, tables with secondary indexes and tables whose lock files show another program
// using them are read but never written; encrypted or damaged tables are not read.

#include <filesystem>
#include <memory>

#include "base/song_table.h"
#include "fileops/file_ops.h"

namespace kvx {

// Opens a Paradox song table whose changes go through `ops` (which must outlive it). A journal
// of an unfinished commit whose writer is gone is rolled back first.
std::unique_ptr<SongTable> OpenParadoxSongTable(const std::filesystem::path& tablePath,
                                                FileOps& ops);

// True when `head`, the first bytes of a file of `fileSize` bytes, starts a Paradox table (a
// damaged or encrypted one included).
bool LooksLikeParadoxTable(std::string_view head, std::uint64_t fileSize);

// Makes the file `tablePath`, which must not exist, as an empty non-keyed table of level 7 with
// the system's columns, texts in code page 1251.
void CreateParadoxSongTable(const std::filesystem::path& tablePath);

}  // namespace kvx
