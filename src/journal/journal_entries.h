#pragma once
// The lines of a run's journal read as untrusted input: every value is checked for its type and
// every path for its form before it is used. A file of the music folder must be a plain relative
// path below it, a moved file's source an absolute path without "." or "..", a kept file's name a
// number. A value of another form throws JournalForged.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace kvx {

namespace fs = std::filesystem;

class JournalForged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text at `key`; empty when there is none or it is no text.
std::string EntryText(const nlohmann::json& entry, const char* key);
// The truth value at `key`; false when there is none or it is no truth value.
bool EntryFlag(const nlohmann::json& entry, const char* key);
// The whole number at `key`; 0 when there is none or it is no such number.
std::uint64_t EntryNumber(const nlohmann::json& entry, const char* key);
// The song the line is about (CP1251); empty when it names none.
std::string EntrySong(const nlohmann::json& entry);
// A file or folder of the music folder, relative to it; nullopt when the line names none.
std::optional<fs::path> EntryMusicPath(const nlohmann::json& entry, const char* key);
// A file outside the base (a moved file's source), absolute; nullopt when the line names none.
std::optional<fs::path> EntrySource(const nlohmann::json& entry, const char* key);
// The name of a file the run kept; nullopt when the line names none.
std::optional<std::string> EntryKept(const nlohmann::json& entry);

}  // namespace kvx
