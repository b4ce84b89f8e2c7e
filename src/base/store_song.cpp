#include "base/store_song.h"

#include <stdexcept>

#include "base/song_columns.h"
#include "base/song_fields.h"
#include "common/date_time.h"
#include "common/song_path.h"

namespace kvx {
namespace {

// The columns in the order they are set; FDateAdd is left out when a row keeps its own date.
void setSongColumns(SongTable& table, const TSongData& song, bool withDateAdd) {
  for (const SongField* field : kSongFieldsByRowStep) {
    if (field == &kDateAddField && !withDateAdd) continue;
    VisitField(*field, song, [&](const auto& value) {
      using T = std::remove_cvref_t<decltype(value)>;
      if constexpr (std::is_same_v<T, bool>)
        table.SetFieldBoolean(*field, value);
      else if constexpr (std::is_same_v<T, std::int32_t>)
        table.SetFieldInteger(*field, value);
      else if constexpr (std::is_same_v<T, double>)
        table.SetFieldDateTime(*field,
                               field->kind == FieldKind::Seconds ? SecondsToTime(value) : value);
      else
        table.SetFieldText(*field, value);
    });
  }
}

}  // namespace

void WriteFileIntoBase(SongTable& table, const TSongData& song) {
  setSongColumns(table, song, true);
  table.Post();
}

void RequireSongColumns(SongTable& table) {
  for (const SongColumn& column : kSongColumns) table.RequireColumn(column.name);
}

ReplacePolicy ReplacePolicyOf(int index) {
  if (index < 0 || index > 2)
    throw std::invalid_argument("Неверная политика замены: " + std::to_string(index));
  return static_cast<ReplacePolicy>(index);
}

StoreOutcome StoreSong(SongTable& table, TSongData& song, ReplacePolicy policy,
                       RowChanges* changes) {
  // Looked up in the form it is written in: a path another tool spelled differently must find
  // its row, not make a second one.
  song.Path = TableSongPath(song.Path);
  return StoreTableSong(table, song, policy, changes);
}

StoreOutcome StoreTableSong(SongTable& table, TSongData& song, ReplacePolicy policy,
                            RowChanges* changes) {
  table.First();
  if (!table.Locate(song.Path)) {
    if (changes) changes->AddingRow(song);
    table.Append();
    song.DateAdd = TodayDate();
    WriteFileIntoBase(table, song);
    if (changes) changes->RowStored(table, song);
    return StoreOutcome::Added;
  }
  if (policy == ReplacePolicy::KeepFileAndRow) return StoreOutcome::Left;
  // An update keeps the date the song entered the base; the record's own DateAdd is only
  // what the import's reset left there.
  song.DateAdd = table.AsDateTime("FDateAdd");
  if (changes) changes->RewritingRow(table, song);
  table.Edit();
  setSongColumns(table, song, false);
  table.Post();
  if (changes) changes->RowStored(table, song);
  return StoreOutcome::Rewritten;
}

StoreTransaction::StoreTransaction(SongTable& table) : table_(table) { table_.BeginTransaction(); }

StoreTransaction::~StoreTransaction() {
  if (!open_) return;
  try {
    table_.CommitTransaction();
  } catch (...) {
    // Nothing can be reported from here; Commit() is the path that reports.
  }
}

void StoreTransaction::Commit() {
  if (!open_) return;
  table_.CommitTransaction();
  open_ = false;
}

}  // namespace kvx
