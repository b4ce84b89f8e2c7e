#include "base/fill_data_file.h"

#include "base/song_fields.h"
#include "common/date_time.h"
#include "common/upper_text.h"

namespace kvx {

void FillDataFile(SongTable& table, TSongData& song) {
  song.Reset();
  for (const SongField* field : kSongFieldsByRowStep) {
    const std::string_view column = field->column;
    VisitField(*field, song, [&](auto& value) {
      using T = std::remove_cvref_t<decltype(value)>;
      if constexpr (std::is_same_v<T, bool>)
        value = table.AsBoolean(column);
      else if constexpr (std::is_same_v<T, std::int32_t>)
        value = table.AsInteger(column);
      else if constexpr (std::is_same_v<T, double>)
        value = field->kind == FieldKind::Seconds ? TimeToSeconds(table.AsDateTime(column))
                                                  : table.AsDateTime(column);
      else if (field == &kPathField)
        value = UpperText(table.AsText(column));
      else
        value = table.AsText(column);
    });
  }
}

}  // namespace kvx
