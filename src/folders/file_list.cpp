#include "folders/file_list.h"

#include <cstdio>
#include <system_error>

#include "common/ascii_case.h"
#include "common/cp1251.h"
#include "common/upper_text.h"
#include "common/utf8_path.h"
#include "platform/platform.h"

namespace kvx {
namespace {

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool endsWithIgnoringCase(const std::string& name, std::string_view extension) {
  // An ASCII extension can only match ASCII bytes at the end of the UTF-8 name: compared there
  // directly, which spares converting every name of a large folder.
  if (IsAscii(extension)) {
    if (name.size() < extension.size()) return false;
    const std::size_t at = name.size() - extension.size();
    for (std::size_t i = 0; i < extension.size(); ++i)
      if (UpperAscii(name[at + i]) != UpperAscii(extension[i])) return false;
    return true;
  }
  // Else compared in the CP1251 form through the system's letter tables, as paths are.
  std::string n = UpperText(Utf8ToCp1251(name));
  std::string e = UpperText(Utf8ToCp1251(extension));
  return n.size() >= e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0;
}

}  // namespace

std::string FileSizeText(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%6llu K", static_cast<unsigned long long>(bytes / 1024));
  return buf;
}

std::string FileDateText(std::time_t when) {
  const std::optional<std::tm> local = platform::LocalTime(when);
  if (!local) return {};
  char buf[32];
  std::size_t n = std::strftime(buf, sizeof buf, "%d/%m/%y %H:%M", &*local);
  return std::string(buf, n);
}

std::size_t ForEachListedFile(const fs::path& folder, std::string_view extension,
                              const std::function<bool(const FileListEntry&)>& each) {
  // An empty folder path names no folder (not the working folder).
  if (folder.empty()) return 0;
  std::size_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = Utf8FromPath(it->path().filename());
    if (!endsWithIgnoringCase(name, extension)) continue;
    // Folders hold no song, and special files (pipes, devices) none either: reading one could
    // block the run. A link counts as what it points to.
    const std::optional<platform::FileFacts> facts = platform::LookAt(it->path());
    if (!facts || !facts->regular) continue;
    FileListEntry entry{std::move(name), facts->size, facts->modified, {}, {}};
    entry.sizeText = FileSizeText(entry.size);
    entry.dateText = FileDateText(entry.modified);
    ++count;
    if (!each(entry)) break;
  }
  return count;
}

std::vector<FileListEntry> ListFiles(const fs::path& folder, std::string_view extension) {
  std::vector<FileListEntry> out;
  ForEachListedFile(folder, extension, [&](const FileListEntry& e) {
    out.push_back(e);
    return true;
  });
  return out;
}

}  // namespace kvx
