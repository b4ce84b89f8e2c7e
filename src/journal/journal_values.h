#pragma once
// How a journal holds bytes that JSON cannot carry as they are: paths and CP1251 texts are plain
// strings when they go there and back unchanged, else an object of their bytes in hex.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/song_table.h"

namespace kvx {

nlohmann::json PathJson(const std::filesystem::path& path);
// Throws std::runtime_error on a value PathJson cannot have made.
std::filesystem::path PathFromJson(const nlohmann::json& value);

// A CP1251 text, as UTF-8 when that converts back to the same bytes.
nlohmann::json TextJson(std::string_view cp1251);
std::string TextFromJson(const nlohmann::json& value);

// null, an integer, a real (always written with a point or exponent) or a text.
nlohmann::json StoredJson(const StoredValue& value);
StoredValue StoredFromJson(const nlohmann::json& value);

// Every song column of the table's current row, by name.
nlohmann::json StoredRowJson(SongTable& table);
// A print of those values: tells the row a run stored from one changed since.
std::string RowPrint(const nlohmann::json& storedRow);

// One line of JSON; invalid UTF-8 cannot reach it through the functions above.
std::string JsonLine(const nlohmann::json& value);

}  // namespace kvx
