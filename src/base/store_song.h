#pragma once
// Storing a song record in the song table: as a new row, or over the row with its path under the
// replace policy.

#include "base/song_data.h"
#include "base/song_table.h"

namespace kvx {

// Sets every column the record maps to on the row being appended or edited (FPath in the table's
// form, times as date-times, DateAdd unchanged) and posts it. No other column is touched.
void WriteFileIntoBase(SongTable& table, const TSongData& song);

// Throws the table's error for the first column of the song record that the table lacks.
void RequireSongColumns(SongTable& table);

enum class StoreOutcome { Added, Rewritten, Left };

// The storing step. `song.Path` is put in the table's form (TableSongPath) and looked up exactly.
// No such row: a new row with DateAdd set to today at midnight. A row found: policy 0 leaves it;
// policy 1 or 2 rewrites it, keeping the row's own FDateAdd (song.DateAdd then holds it). Other
// policies throw std::invalid_argument.
StoreOutcome StoreSong(SongTable& table, TSongData& song, int policy);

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
