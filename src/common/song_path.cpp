#include "common/song_path.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "common/cp1251.h"
#include "common/upper_text.h"
#include "common/utf8_path.h"

namespace kvx {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The non-empty components of a song path, "\" and "/" both separating.
std::vector<std::string_view> componentsOf(std::string_view songPath) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < songPath.size()) {
    while (i < songPath.size() && isSeparator(songPath[i])) ++i;
    std::size_t start = i;
    while (i < songPath.size() && !isSeparator(songPath[i])) ++i;
    if (i > start) out.push_back(songPath.substr(start, i - start));
  }
  return out;
}

// Native names are UTF-8 here; the fold is the CP1251 form upper-cased through the system's letter
// tables, so that Latin and Cyrillic letters match in either case.
std::optional<std::string> foldOfNative(const std::string& name) {
  std::string cp1251 = Utf8ToCp1251(name);
  // A name with characters CP1251 lacks can never be what a song path spells; keeping it out of
  // the folds stops a "?" in a song path from matching it.
  if (std::count(cp1251.begin(), cp1251.end(), '?') != std::count(name.begin(), name.end(), '?'))
    return std::nullopt;
  return UpperText(cp1251);
}

std::string nameOf(const fs::path& p) { return Utf8FromPath(p.filename()); }

// True when `s` is already in the spelling folderKey gives: no empty, "." or ".." component
// and no final separator (a lone "/" aside). Most paths a run handles are.
bool isFolderKey(const std::string& s) {
  if (s.empty()) return false;
  if (s == "/") return true;
  std::size_t start = s[0] == '/' ? 1 : 0;
  for (;;) {
    std::size_t end = s.find('/', start);
    std::string_view part(s.data() + start, (end == std::string::npos ? s.size() : end) - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// One spelling per folder for the cache: lexically normal, no trailing separator.
std::string folderKey(const fs::path& dir) {
  if (std::string s = GenericUtf8FromPath(dir); isFolderKey(s)) return s;
  std::string s = GenericUtf8FromPath(dir.lexically_normal());
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? std::string(".") : s;
}

// The entry itself, with a trailing separator dropped ("dir/" is "dir").
fs::path entryOf(const fs::path& entry) {
  return entry.has_filename() ? entry : entry.parent_path();
}

}  // namespace

std::string_view SongFileName(std::string_view songPath) {
  auto last = std::find_if(songPath.rbegin(), songPath.rend(), isSeparator);
  return songPath.substr(static_cast<std::size_t>(songPath.rend() - last));
}

std::string TableSongPath(std::string_view songPath) {
  if (songPath.empty()) return {};
  std::string out;
  out.reserve(songPath.size() + 1);
  if (!isSeparator(songPath.front())) out += '\\';
  out += songPath;
  std::replace(out.begin(), out.end(), '/', '\\');
  return UpperText(out);
}

bool IsSafeSongPath(std::string_view songPath) {
  if (songPath.find(':') != std::string_view::npos) return false;  // drive letters too
  if (songPath.find('\0') != std::string_view::npos) return false;
  if (songPath.find('?') != std::string_view::npos) return false;
  auto parts = componentsOf(songPath);
  if (parts.empty()) return false;
  return std::none_of(parts.begin(), parts.end(),
                      [](std::string_view p) { return p == "." || p == ".."; });
}

std::optional<fs::path> PathResolver::Join(const fs::path& folder, std::string_view songPath,
                                           bool* listed) {
  if (!IsSafeSongPath(songPath)) return std::nullopt;
  // A run joins below the same one or two folders again and again: keep their keys.
  // Built as UTF-8 text with "/" and made a path once: appending to a path re-splits it on each
  // component.
  std::string out = GenericUtf8FromPath(folder);
  if (lastKey_.empty() || out != lastFolder_) {
    lastFolder_ = out;
    lastKey_ = folderKey(folder);
  }
  std::string key = lastKey_;  // kept equal to folderKey(out) as components are added
  bool found = true;           // false once a component does not exist: nothing below it can
  for (std::string_view part : componentsOf(songPath)) {
    std::string name = Cp1251ToUtf8(part);
    if (found) {
      const Listing& listing = listingOf(out, key);
      fold_ = UpperText(part);
      auto it = listing.find(fold_);
      if (it == listing.end())
        found = false;
      else if (!it->second.contains(name))
        name = *it->second.begin();
      if (key == ".") {
        key = name;
      } else {
        if (key.back() != '/') key += '/';
        key += name;
      }
    }
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
  }
  if (listed) *listed = found;
  fs::path joined = PathFromUtf8(out);
  return joined.make_preferred();
}

const PathResolver::Listing& PathResolver::listingOf(const std::string& dir,
                                                     const std::string& key) {
  auto found = listings_.find(key);
  if (found != listings_.end()) return found->second;
  Listing listing;
  std::error_code ec;
  // A folder that does not exist or cannot be read lists as empty.
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : PathFromUtf8(dir), ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string name = nameOf(it->path());
    if (auto fold = foldOfNative(name)) listing[*fold].insert(std::move(name));
  }
  return listings_.emplace(key, std::move(listing)).first->second;
}

void PathResolver::Added(const fs::path& entry) {
  fs::path e = entryOf(entry);
  auto parent = listings_.find(folderKey(e.parent_path()));
  if (parent == listings_.end()) return;  // listed afresh when first needed
  std::string name = nameOf(e);
  if (auto fold = foldOfNative(name)) parent->second[*fold].insert(std::move(name));
}

void PathResolver::Removed(const fs::path& entry) {
  fs::path e = entryOf(entry);
  auto parent = listings_.find(folderKey(e.parent_path()));
  if (parent != listings_.end()) {
    std::string name = nameOf(e);
    if (auto fold = foldOfNative(name)) {
      auto names = parent->second.find(*fold);
      if (names != parent->second.end()) {
        names->second.erase(name);
        if (names->second.empty()) parent->second.erase(names);
      }
    }
  }
  // A removed folder takes its own listing and those below it along.
  std::string key = folderKey(e);
  listings_.erase(key);
  std::string below = key == "/" ? key : key + "/";
  for (auto it = listings_.lower_bound(below);
       it != listings_.end() && it->first.starts_with(below);)
    it = listings_.erase(it);
}

}  // namespace kvx
