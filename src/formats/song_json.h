#pragma once
// A song as a JSON object for scripts: the TSongData field names, texts in UTF-8, times in
// seconds, DateAdd as the date-time number, NoAutoMix a boolean.

#include <nlohmann/json.hpp>

#include "base/song_data.h"

namespace kvx {

nlohmann::json SongToJson(const TSongData& song);
// Sets the fields the object names; the others keep their values. Texts are cut to capacity.
// Throws std::runtime_error with a Russian message on a member of the wrong type.
void SongFromJson(const nlohmann::json& object, TSongData& song);

}  // namespace kvx
