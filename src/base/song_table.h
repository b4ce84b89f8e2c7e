#pragma once
// The song table as the runs use it: the browser's selections, and a cursor with first row,
// locate by exact path, typed column reads, append, edit, set and post. Errors throw
// std::runtime_error whose text is the Russian message the user sees.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvx {

struct SongField;  // base/song_fields.h

// The column the root list shows.
enum class RootField { Category, Artist, DateAdd };
// "FCategory", "FArtist" or "FDateAdd".
const char* RootFieldName(RootField field);

// One row of the song list selection; texts CP1251 as the table holds them.
struct SongListRow {
  std::string_view Name;    // FName
  std::string_view Path;    // FPath
  std::string_view Artist;  // FArtist
};

// What `kvx base info` shows of a table.
struct SongTableColumnInfo {
  std::string name;
  std::string type;  // as the engine names it: "TEXT", "A255", "@", ...
};
struct SongTableInfo {
  std::string engine;  // "SQLite" or "Paradox"
  std::string level;   // the format's version
  int codePage = 1251;
  std::vector<SongTableColumnInfo> columns;
  std::int64_t rows = 0;
  bool writable = true;
  std::string readOnlyReason;  // Russian, when not writable
};

// A column's value as the table holds it, to be put back unchanged: how an undone run gives a row
// its old values. Numbers are the engine's own (a Paradox date field's day number, a time
// field's milliseconds), so a value goes back only into the table it came from.
struct StoredValue {
  enum class Kind { Null, Integer, Real, Text };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;  // CP1251

  bool operator==(const StoredValue&) const = default;
};

// How long a song table waits for another program that holds it before it gives up.
inline constexpr int kSongTableBusyWaitMs = 30000;

class SongTable {
 public:
  virtual ~SongTable() = default;

  // Distinct root values in order; dates shown "dd.mm.yyyy" (with the time when it is not 0),
  // an empty or missing value as "".
  virtual std::vector<std::string> SelectRoots(RootField field) = 0;
  // The songs ordered by FName, all of them or those whose root value is `root` (a value as
  // SelectRoots gives it). The row's views live only during the call.
  virtual void SelectSongs(RootField field, const std::string* root,
                           const std::function<void(const SongListRow&)>& each) = 0;

  // Cursor. First moves to the first row (false when there is none).
  virtual bool First() = 0;
  // Makes current the first row whose FPath equals `path` exactly, case included.
  virtual bool Locate(std::string_view path) = 0;
  // Moves to the row after the current one, in the table's own order (false at the end).
  virtual bool Next() = 0;
  virtual std::int64_t RowCount() = 0;
  // Throws the table's "нет поля" error when it has no column of that name; lets a run check
  // every column it will write before it changes anything.
  virtual void RequireColumn(std::string_view column) = 0;

  // The current row's column; empty/missing gives "", 0 or false.
  virtual std::string AsText(std::string_view column) = 0;
  virtual double AsDateTime(std::string_view column) = 0;
  virtual std::int32_t AsInteger(std::string_view column) = 0;
  virtual bool AsBoolean(std::string_view column) = 0;

  // The same for the column of a song record's field: what a whole row is read by. Engines find
  // these columns once rather than by name on every row.
  virtual std::string FieldText(const SongField& field);
  virtual double FieldDateTime(const SongField& field);
  virtual std::int32_t FieldInteger(const SongField& field);
  virtual bool FieldBoolean(const SongField& field);

  // A new current row in insert state / the current row in edit state.
  virtual void Append() = 0;
  virtual void Edit() = 0;
  virtual void SetText(std::string_view column, std::string_view value) = 0;
  virtual void SetDateTime(std::string_view column, double value) = 0;
  virtual void SetInteger(std::string_view column, std::int32_t value) = 0;
  virtual void SetBoolean(std::string_view column, bool value) = 0;
  // The same for the column of a song record's field.
  virtual void SetFieldText(const SongField& field, std::string_view value);
  virtual void SetFieldDateTime(const SongField& field, double value);
  virtual void SetFieldInteger(const SongField& field, std::int32_t value);
  virtual void SetFieldBoolean(const SongField& field, bool value);
  // Stores the row being inserted or edited.
  virtual void Post() = 0;

  // The current row's column as stored; a column of the song record only.
  virtual StoredValue AsStored(std::string_view column) = 0;
  // Sets a column of the row being inserted or edited to a value AsStored gave.
  virtual void SetStored(std::string_view column, const StoredValue& value) = 0;
  // Deletes the current row; afterwards there is no current row.
  virtual void Delete() = 0;

  // Transactions: an import run commits its rows in batches, one transaction each. A transaction
  // holds the table for itself from its beginning to its end: no other writer comes between a row
  // read in it and the rows written from it.
  virtual void BeginTransaction() = 0;
  // Throws for a dry transaction.
  virtual void CommitTransaction() = 0;
  // A transaction that is never committed (a dry run): its rows are seen by later reads of this
  // table only, and the table file is only read, never held from other writers.
  virtual void BeginDryTransaction() = 0;
  // Drops every row stored since the transaction began; nothing when none is open.
  virtual void RollbackTransaction() = 0;

  virtual SongTableInfo Info() = 0;
};

// Opens the song table file at `tablePath` (SongTablePath) with the engine its content calls
// for: an SQLite file or a Paradox table. Throws when the file is missing or holds no song
// table; never creates anything.
std::unique_ptr<SongTable> OpenSongTable(const std::filesystem::path& tablePath);

}  // namespace kvx
