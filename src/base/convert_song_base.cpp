/*
 * Copies a song table into a newly created base, whose table may be of another kind. It opens the
 * source table first, then creates the target base and opens its table. It works out which known
 * song columns the source has by name. Then, inside one transaction, it appends one target row for
 * each source row, setting only the non-empty values.
 */
#include "base/convert_song_base.h"

#include <vector>

#include "base/song_columns.h"
#include "base/song_table.h"

namespace kvx {

std::int64_t ConvertSongBase(const std::filesystem::path& from, const std::filesystem::path& to,
                             TableFormat format) {
  // The source is opened before the target is created. If the source cannot be opened, the call
  // fails before anything is made at `to`.
  auto source = OpenSongTable(SongTablePathOf(from.string()));
  CreateSongBase(to, format);
  auto target = OpenSongTable(SongTablePathOf(to.string()));
  // A column the source lacks stays empty in the copy.
  std::vector<const SongColumn*> columns;
  const SongTableInfo info = source->Info();
  // The copy follows the order of kSongColumns, not the source table's own order. A known column
  // the source lacks is simply never set.
  for (const SongColumn& c : kSongColumns)
    for (const SongTableColumnInfo& have : info.columns)
      if (SameColumnName(have.name, c.name)) {
        columns.push_back(&c);
        break;
      }
  std::int64_t rows = 0;
  target->BeginTransaction();
  // Reading and writing walk the source cursor and the target in step: one Append and one Post for
  // each source row.
  for (bool more = source->First(); more; more = source->Next()) {
    target->Append();
    for (const SongColumn* column : columns) {
      const SongColumn& c = *column;
      // A zero date-time stays empty, so that a row without a date shows no date root.
      switch (c.kind) {
        case ColumnKind::Text:
          if (auto v = source->AsText(c.name); !v.empty()) target->SetText(c.name, v);
          break;
        case ColumnKind::DateTime:
          // A date-time of exactly 0 is skipped. Negative or fractional values are copied.
          if (double v = source->AsDateTime(c.name); v != 0) target->SetDateTime(c.name, v);
          break;
        case ColumnKind::Integer:
          if (auto v = source->AsInteger(c.name); v != 0) target->SetInteger(c.name, v);
          break;
        case ColumnKind::Boolean:
          // Only true is written. A false source value leaves the target's new row unset, the same
          // as an empty text.
          if (source->AsBoolean(c.name)) target->SetBoolean(c.name, true);
          break;
      }
    }
    target->Post();
    ++rows;
  }
  target->CommitTransaction();
  // The count covers every appended row, including rows where no column had a value.
  return rows;
}

}  // namespace kvx
