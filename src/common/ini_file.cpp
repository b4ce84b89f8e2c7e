/*
 * Reads and writes single keys of an INI-style file, going back to the file on disk on each call
 * with nothing cached. Reads go through readAll to FindIniValue, which walks the named section
 * with ForEachLineOfSection. A write reads the whole file, lets WithIniKey build the new text, and
 * has replaceFile put it in place by writing a sibling file named with "~" appended and renaming
 * that over the original. Failing to read for a write, or failing to write, throws
 * std::runtime_error; a failed read gives the caller's default.
 */
#include "common/ini_file.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/profile_text.h"

namespace kvx {
namespace {

// The file's bytes; nullopt when it cannot be read (a missing file included).
std::optional<std::string> readAll(const fs::path& file) {
  std::error_code ec;
  // A directory or a missing path is treated as unreadable.
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

std::optional<std::string> findValue(const fs::path& file, std::string_view section,
                                     std::string_view key) {
  std::optional<std::string> data = readAll(file);
  if (!data) return std::nullopt;
  return FindIniValue(*data, section, key);
}

[[noreturn]] void unableToWrite(const fs::path& file) {
  throw std::runtime_error("Unable to write to " + file.string());
}

// Writes beside the file and renames over it, so that a failed write never leaves half a file.
void replaceFile(const fs::path& file, const std::string& data) {
  fs::path temp = file;
  temp += "~";
  std::error_code ec;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) unableToWrite(file);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      unableToWrite(file);
    }
  }
  // The new file takes the original's permissions; when the original is missing, ec is set and the
  // temporary keeps the ones it was created with.
  fs::perms perms = fs::status(file, ec).permissions();
  if (!ec) fs::permissions(temp, perms, ec);
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    unableToWrite(file);
  }
}

}  // namespace

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
  std::optional<std::string> found;
  ForEachLineOfSection(text, section, [&](const ProfileLine& line, const ProfileSpan&) {
    // Only the first matching key counts, and names are compared with ProfileNamesEqual.
    if (!found && line.kind == ProfileLine::Kind::kKey && ProfileNamesEqual(line.name, key))
      found = std::string(line.value);
  });
  return found;
}

std::string WithIniKey(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view value) {
  std::string line;
  AppendKeyLine(line, key, value);

  std::optional<ProfileSpan> keySpan;
  std::optional<ProfileSpan> lastFilled;  // the section's last non-blank line
  std::optional<ProfileSpan> header =
      ForEachLineOfSection(text, section, [&](const ProfileLine& parsed, const ProfileSpan& span) {
        if (!keySpan && parsed.kind == ProfileLine::Kind::kKey &&
            ProfileNamesEqual(parsed.name, key))
          keySpan = span;
        // Blank lines at the end of a section do not count, so a new key goes before them rather
        // than after.
        if (parsed.kind != ProfileLine::Kind::kOther ||
            text.find_first_not_of(" \t\r\v\f", span.begin) < span.end)
          lastFilled = span;
      });

  std::string out;
  if (keySpan) {
    // The old line, up to keySpan->next, gives way to the new one, and everything else is kept
    // byte for byte.
    out = std::string(text.substr(0, keySpan->begin)) + line;
    out += text.substr(keySpan->next);
  } else if (header) {
    // After the section's last line; a last line of the file without its end gets one first.
    std::size_t at = lastFilled.value_or(*header).next;
    std::string_view ending = at > 0 ? text.substr(at - 1, 1) : "";
    // Example: a file ending in "a=1" with no line end gets "\r\n" before the new line, and a file
    // ending in a bare "\r" gets "\n" to complete it.
    std::string insert = ending == "\n" ? line : (ending == "\r" ? "\n" : "\r\n") + line;
    out = std::string(text.substr(0, at)) + insert;
    out += text.substr(at);
  } else {
    out = text;
    // With no such section, a new header and the key are appended at the end, after closing the
    // last line with CRLF if it does not end in "\n".
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    AppendSectionLine(out, section);
    out += line;
  }
  return out;
}

IniFile::IniFile(fs::path file) : file_(std::move(file)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  std::optional<std::string> value = findValue(file_, section, key);
  return value ? *value : std::string(def);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t def) const {
  std::optional<std::string> value = findValue(file_, section, key);
  if (!value) return def;
  // A value that does not parse as an integer gives def, just as a missing one does.
  return ParseProfileInteger(*value).value_or(def);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::error_code ec;
  std::string data;
  if (fs::exists(file_, ec)) {
    std::optional<std::string> old = readAll(file_);
    // An existing file that cannot be read throws instead of being replaced by a file holding only
    // the new key.
    if (!old) unableToWrite(file_);
    data = std::move(*old);
  }
  // A read-only file refuses, although renaming over it would work.
  if (fs::exists(file_, ec)) {
    // Opening in append mode writes nothing; it only tests whether the file can be written.
    std::ofstream probe(file_, std::ios::binary | std::ios::app);
    if (!probe) unableToWrite(file_);
  }

  // For a missing file, data is empty, so the result is just the section header and the key.
  replaceFile(file_, WithIniKey(data, section, key, value));
}

}  // namespace kvx
