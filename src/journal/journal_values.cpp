/*
 * Converts paths, CP1251 texts and stored column values to and from the JSON of journal lines.
 * PathJson and TextJson write a plain string when it survives the trip back unchanged, else an
 * object holding the bytes as lowercase hex. Their FromJson counterparts accept either form and
 * throw std::runtime_error on any other. StoredRowJson gathers a row's columns by name, and
 * RowPrint turns that object into a short hash.
 */
#include "journal/journal_values.h"

#include <cstdio>
#include <stdexcept>

#include "base/song_columns.h"
#include "common/cp1251.h"
#include "common/utf8_path.h"
#include "journal/file_print.h"

namespace kvx {
namespace {

// Relies on the library's dump throwing on invalid UTF-8 under its default error handler; the
// dumped text itself is thrown away.
bool validUtf8(std::string_view bytes) {
  try {
    (void)nlohmann::json(std::string(bytes)).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

// Two lowercase digits per byte, high half first: byte 0xA7 becomes "a7".
std::string hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Takes only what hex writes: a string of an even count of lowercase digits. Uppercase, an odd
// length or a non-string throws, so "a7" gives one byte 0xA7 and "A7" is damage.
std::string unhex(const nlohmann::json& value) {
  if (!value.is_string()) throw std::runtime_error("Повреждён журнал запуска: неверные байты");
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() % 2 != 0) throw std::runtime_error("Повреждён журнал запуска: неверные байты");
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::runtime_error("Повреждён журнал запуска: неверные байты");
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2)
    out += static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1]));
  return out;
}

[[noreturn]] void damaged() { throw std::runtime_error("Повреждён журнал запуска"); }

}  // namespace

nlohmann::json PathJson(const std::filesystem::path& path) {
  const std::string bytes = Utf8FromPath(path);
  // Bytes that are not valid UTF-8 go as {"bytes": hex}, so a later dump of the line cannot throw
  // on them.
  if (validUtf8(bytes)) return bytes;
  return {{"bytes", hex(bytes)}};
}

std::filesystem::path PathFromJson(const nlohmann::json& value) {
  if (value.is_string()) return PathFromUtf8(value.get<std::string>());
  if (value.is_object() && value.contains("bytes")) return unhex(value["bytes"]);
  damaged();
}

nlohmann::json TextJson(std::string_view cp1251) {
  std::string utf8 = Cp1251ToUtf8(cp1251);
  // Only an exact round trip is stored as UTF-8; a text the conversions would alter is kept as raw
  // hex instead.
  if (Utf8ToCp1251(utf8) == cp1251) return utf8;
  return {{"cp1251", hex(cp1251)}};
}

std::string TextFromJson(const nlohmann::json& value) {
  if (value.is_string()) return Utf8ToCp1251(value.get<std::string>());
  if (value.is_object() && value.contains("cp1251")) return unhex(value["cp1251"]);
  damaged();
}

nlohmann::json StoredJson(const StoredValue& value) {
  switch (value.kind) {
    case StoredValue::Kind::Null:
      return nullptr;
    case StoredValue::Kind::Integer:
      return value.integer;
    case StoredValue::Kind::Real:
      return value.real;
    case StoredValue::Kind::Text:
      return TextJson(value.text);
  }
  return nullptr;
}

StoredValue StoredFromJson(const nlohmann::json& value) {
  StoredValue out;
  // Neither null nor a number, a boolean included, goes to TextFromJson, which throws unless it is
  // a string or a cp1251 object.
  if (value.is_null()) return out;
  if (value.is_number_integer()) {
    out.kind = StoredValue::Kind::Integer;
    out.integer = value.get<std::int64_t>();
  } else if (value.is_number_float()) {
    out.kind = StoredValue::Kind::Real;
    out.real = value.get<double>();
  } else {
    out.kind = StoredValue::Kind::Text;
    out.text = TextFromJson(value);
  }
  return out;
}

nlohmann::json StoredRowJson(SongTable& table) {
  nlohmann::json row = nlohmann::json::object();
  for (const SongColumn& column : kSongColumns)
    row[std::string(column.name)] = StoredJson(table.AsStored(column.name));
  return row;
}

// Object keys dump in sorted order, so the same values always give the same 16 hex digits; the
// 20-byte buffer holds them and the NUL.
std::string RowPrint(const nlohmann::json& storedRow) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(HashOfBytes(storedRow.dump())));
  return text;
}

std::string JsonLine(const nlohmann::json& value) { return value.dump() + '\n'; }

}  // namespace kvx
