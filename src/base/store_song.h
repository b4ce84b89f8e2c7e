#pragma once
// Storing a song record in the song table: as a new row, or over the row with its path under the
// replace policy.

#include "base/song_data.h"
#include "base/song_table.h"

namespace kvx {

// Sets every column the record maps to on the row being appended or edited (FPath as the record
// holds it, in the table's form, times as date-times, DateAdd unchanged) and posts it. No other
// column is touched.
void WriteFileIntoBase(SongTable& table, const TSongData& song);

// Throws the table's error for the first column of the song record that the table lacks.
void RequireSongColumns(SongTable& table);

enum class StoreOutcome { Added, Rewritten, Left };

// What an import does with a song already present: the item index of the window's replace group,
// and kvx's --policy. A missing file is always brought in, a missing row always added.
enum class ReplacePolicy {
  KeepFileAndRow = 0,      // a present file and an existing row stay
  KeepFileRewriteRow = 1,  // a present file stays, the row is rewritten
  ReplaceFileAndRow = 2,   // the file is replaced and the row rewritten
};

// The policy of item `index`; throws std::invalid_argument outside 0..2.
ReplacePolicy ReplacePolicyOf(int index);

// Told of each row change of the storing step just before it is made, and of the row it made
// (the run journal).
class RowChanges {
 public:
  virtual ~RowChanges() = default;
  virtual void AddingRow(const TSongData& song) = 0;
  // The table is on the row about to be rewritten, with its old values.
  virtual void RewritingRow(SongTable& table, const TSongData& song) = 0;
  // The table is on the row just added or rewritten, with its new values.
  virtual void RowStored(SongTable& table, const TSongData& song) = 0;
};

// The storing step. `song.Path` is put in the table's form (TableSongPath) and looked up exactly.
// No such row: a new row with DateAdd set to today at midnight. A row found: KeepFileAndRow
// leaves it; the others rewrite it, keeping the row's own FDateAdd (song.DateAdd then holds it).
StoreOutcome StoreSong(SongTable& table, TSongData& song, ReplacePolicy policy,
                       RowChanges* changes = nullptr);
// StoreSong for a record whose path its caller has already put in the table's form.
StoreOutcome StoreTableSong(SongTable& table, TSongData& song, ReplacePolicy policy,
                            RowChanges* changes = nullptr);

// One transaction around the stores of a run. It commits on Commit() and, if that was not
// reached, at its end, also while an exception unwinds: rows stored before an error stay.
class StoreTransaction {
 public:
  explicit StoreTransaction(SongTable& table);
  ~StoreTransaction();
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;

  // Commits now; throws the engine's error. Later calls do nothing.
  void Commit();

 private:
  SongTable& table_;
  bool open_ = true;
};

}  // namespace kvx
