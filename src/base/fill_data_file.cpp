/*
 * Reads the table's current row into the song record, one field at a time in kSongFieldsByRowStep
 * order, and picks the table's reader for each field by the C++ type that the field has in the
 * record.
 */
#include "base/fill_data_file.h"

#include "base/song_fields.h"
#include "common/date_time.h"
#include "common/upper_text.h"

namespace kvx {

void FillDataFile(SongTable& table, TSongData& song) {
  song.Reset();
  for (const SongField* field : kSongFieldsByRowStep) {
    VisitField(*field, song, [&](auto& value) {
      using T = std::remove_cvref_t<decltype(value)>;
      // The branch is picked at compile time for each field's type. Seconds fields go through
      // TimeToSeconds and other date-times are kept as read. The runtime test below upper-cases
      // only the Path text.
      if constexpr (std::is_same_v<T, bool>)
        value = table.FieldBoolean(*field);
      else if constexpr (std::is_same_v<T, std::int32_t>)
        value = table.FieldInteger(*field);
      else if constexpr (std::is_same_v<T, double>)
        value = field->kind == FieldKind::Seconds ? TimeToSeconds(table.FieldDateTime(*field))
                                                  : table.FieldDateTime(*field);
      else if (field == &kPathField)
        value = UpperText(table.FieldText(*field));
      else
        value = table.FieldText(*field);
    });
  }
}

}  // namespace kvx
