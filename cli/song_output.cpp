/*
 * Prints a song field by field in kSongFields' order, each value written by its type.
 */
#include "song_output.h"

#include <charconv>
#include <ostream>
#include <string_view>

#include "base/date_root_text.h"
#include "base/song_fields.h"
#include "cli_support.h"

namespace kvx::cli {

std::string NumberText(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars without a format gives the shortest text that reads back as the same double; if it
  // fails the number shows as "?".
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

void PrintSong(std::ostream& out, const TSongData& s, const std::string& indent) {
  for (const SongField& field : kSongFields) {
    out << indent << field.name << ": ";
    VisitField(field, s, [&](const auto& value) {
      using T = std::remove_cvref_t<decltype(value)>;
      // bool is tested first: it counts as arithmetic too and would otherwise print through
      // NumberText as 1 or 0.
      if constexpr (std::is_same_v<T, bool>)
        out << (value ? "true" : "false");
      else if constexpr (std::is_arithmetic_v<T>)
        out << NumberText(value);
      else
        out << Out(value);
      // A date as the song list shows it too.
      if constexpr (std::is_same_v<T, double>)
        if (field.kind == FieldKind::DateTime) out << " (" << DateRootText(value) << ')';
    });
    out << '\n';
  }
}

}  // namespace kvx::cli
