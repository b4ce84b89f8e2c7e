/*
 * Converts a song to and from a JSON object by walking the field table kSongFields and handing
 * each field to a generic callback. Writing stores numbers and booleans as they are and converts
 * texts from CP1251 to UTF-8. Reading checks each member's JSON type first, then converts texts
 * back.
 */
#include "formats/song_json.h"

#include <stdexcept>
#include <string>

#include "base/song_fields.h"
#include "common/cp1251.h"

namespace kvx {
namespace {

[[noreturn]] void badMember(std::string_view name) {
  throw std::runtime_error("Неверное значение поля " + std::string(name) + " в описании песни");
}

}  // namespace

nlohmann::json SongToJson(const TSongData& song) {
  nlohmann::json out = nlohmann::json::object();
  for (const SongField& field : kSongFields)
    VisitField(field, song, [&](const auto& value) {
      using F = std::decay_t<decltype(value)>;
      if constexpr (std::is_arithmetic_v<F>)
        out[field.name] = value;
      else
        out[field.name] = Cp1251ToUtf8(value.view());
    });
  return out;
}

void SongFromJson(const nlohmann::json& object, TSongData& song) {
  if (!object.is_object()) throw std::runtime_error("Описание песни должно быть объектом JSON");
  for (const SongField& field : kSongFields) {
    const std::string_view name = field.name;
    auto it = object.find(name);
    // A missing or null member leaves the field unchanged.
    if (it == object.end() || it->is_null()) continue;
    VisitField(field, song, [&](auto& value) {
      using F = std::decay_t<decltype(value)>;
      // Tested before the arithmetic branch, because bool is arithmetic too and a JSON number must
      // not pass for a boolean.
      if constexpr (std::is_same_v<F, bool>) {
        if (!it->is_boolean()) badMember(name);
        value = it->template get<bool>();
      } else if constexpr (std::is_arithmetic_v<F>) {
        if (!it->is_number()) badMember(name);
        value = it->template get<F>();
      } else {
        if (!it->is_string()) badMember(name);
        value = Utf8ToCp1251(it->template get<std::string>());
      }
    });
  }
}

}  // namespace kvx
