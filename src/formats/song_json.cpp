#include "formats/song_json.h"

#include <stdexcept>
#include <string>

#include "common/cp1251.h"

namespace kvx {
namespace {

template <typename Visit>
void eachField(TSongData& s, Visit&& v) {
  v("Path", s.Path);
  v("Artist", s.Artist);
  v("Title", s.Title);
  v("Category", s.Category);
  v("Style", s.Style);
  v("Mood", s.Mood);
  v("Sex", s.Sex);
  v("Language", s.Language);
  v("DayPart", s.DayPart);
  v("Time", s.Time);
  v("StartTime", s.StartTime);
  v("FadeInLen", s.FadeInLen);
  v("FadeOutLen", s.FadeOutLen);
  v("MixIn", s.MixIn);
  v("MixOut", s.MixOut);
  v("Abort", s.Abort);
  v("Intro", s.Intro);
  v("Outro", s.Outro);
  v("Protect", s.Protect);
  v("StartVol", s.StartVol);
  v("EndVol", s.EndVol);
  v("DateAdd", s.DateAdd);
  v("NoAutoMix", s.NoAutoMix);
}

[[noreturn]] void badMember(const char* name) {
  throw std::runtime_error(std::string("Неверное значение поля ") + name + " в описании песни");
}

}  // namespace

nlohmann::json SongToJson(const TSongData& song) {
  nlohmann::json out = nlohmann::json::object();
  TSongData copy = song;
  eachField(copy, [&](const char* name, auto& field) {
    using F = std::decay_t<decltype(field)>;
    if constexpr (std::is_arithmetic_v<F>)
      out[name] = field;
    else
      out[name] = Cp1251ToUtf8(field.view());
  });
  return out;
}

void SongFromJson(const nlohmann::json& object, TSongData& song) {
  if (!object.is_object()) throw std::runtime_error("Описание песни должно быть объектом JSON");
  eachField(song, [&](const char* name, auto& field) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return;
    using F = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<F, bool>) {
      if (!it->is_boolean()) badMember(name);
      field = it->template get<bool>();
    } else if constexpr (std::is_arithmetic_v<F>) {
      if (!it->is_number()) badMember(name);
      field = it->template get<F>();
    } else {
      if (!it->is_string()) badMember(name);
      field = Utf8ToCp1251(it->template get<std::string>());
    }
  });
}

}  // namespace kvx
