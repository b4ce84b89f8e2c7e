#include "journal/journal_entries.h"

#include <algorithm>

#include "journal/journal_values.h"

namespace kvx {
namespace {

// The path at `key`, as PathJson wrote it.
std::optional<fs::path> PathAt(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end()) return std::nullopt;
  try {
    return PathFromJson(*it);
  } catch (const std::runtime_error&) {
    throw JournalForged(std::string("неверный путь в поле ") + key);
  }
}

// No part that leads elsewhere than it reads.
bool PlainParts(const fs::path& path) {
  for (const fs::path& part : path.relative_path())
    if (part.empty() || part == "." || part == "..") return false;
  return path.native().find('\0') == std::string::npos;
}

}  // namespace

std::string EntryText(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool EntryFlag(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

std::uint64_t EntryNumber(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::string EntrySong(const nlohmann::json& entry) {
  auto it = entry.find("song");
  if (it == entry.end()) return {};
  try {
    return TextFromJson(*it);
  } catch (const std::exception&) {
    throw JournalForged("неверная песня");
  }
}

std::optional<fs::path> EntryMusicPath(const nlohmann::json& entry, const char* key) {
  std::optional<fs::path> path = PathAt(entry, key);
  if (path && (path->empty() || path->has_root_path() || !PlainParts(*path)))
    throw JournalForged("путь вне папки музыки: " + path->string());
  return path;
}

std::optional<fs::path> EntrySource(const nlohmann::json& entry, const char* key) {
  std::optional<fs::path> path = PathAt(entry, key);
  if (path && (!path->is_absolute() || !path->has_filename() || !PlainParts(*path)))
    throw JournalForged("неверный путь исходного файла: " + path->string());
  return path;
}

std::optional<std::string> EntryKept(const nlohmann::json& entry) {
  auto it = entry.find("kept");
  if (it == entry.end()) return std::nullopt;
  const std::string name = it->is_string() ? it->get<std::string>() : std::string();
  if (name.empty() || name.size() > 18 ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw JournalForged("неверное имя сохранённого файла");
  return name;
}

}  // namespace kvx
