#pragma once
// An INI file read and written with the rules of Windows profile files (see profile_text.h).
// Every call reads the file afresh, as the profile routines do; meant for small files such as
// the settings. Bytes in, bytes out: no encoding is converted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvx {

namespace fs = std::filesystem;

// The key's value in the text of an INI file; nullopt when the section or the key is missing.
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key);
// The text with the key set as IniFile::WriteString sets it.
std::string WithIniKey(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view value);

class IniFile {
 public:
  explicit IniFile(fs::path file);

  const fs::path& file() const { return file_; }

  // The key's value, or `def` when the file, the section or the key is missing.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // The key's value as a whole number (decimal, or hexadecimal after "0x" or "$"); `def` when
  // the key is missing or holds anything else.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  // Makes the file and the section on first use, replaces an existing key in place or appends a
  // new one at the end of its section; every other byte of the file stays as it was. A CR or LF
  // in the value becomes a blank. Throws std::runtime_error("Unable to write to <file>").
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

 private:
  fs::path file_;
};

}  // namespace kvx
