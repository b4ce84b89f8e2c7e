/*
 * Turns journal lines into typed entries and back. Each entry type has a Fields overload that
 * writes its own keys and a Read overload that takes them back. ToJson adds the type name, and
 * EntryFromJson tries the alternatives of JournalEntry in order until one's name matches. Reading
 * checks every field's JSON type and where each path may point: music-folder paths relative and
 * plain, source paths absolute. Any mismatch throws JournalForged. The run header and the end line
 * are handled apart, and the header keeps keys it does not know in its fields.
 */
#include "journal/journal_entries.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "journal/journal_values.h"

namespace kvx {
namespace {

// The names lines go by on disk, one per entry type.
template <typename Entry>
constexpr std::string_view kTypeName = "";
// The move and copy entries get no name here: TypeName and ReadAs take theirs from the move flag.
template <>
constexpr std::string_view kTypeName<FolderEntry> = "folder";
template <>
constexpr std::string_view kTypeName<ReplaceEntry> = "replace";
template <>
constexpr std::string_view kTypeName<SourceRemovedEntry> = "source-removed";
template <>
constexpr std::string_view kTypeName<TagEntry> = "tag";
template <>
constexpr std::string_view kTypeName<RowAddEntry> = "row-add";
template <>
constexpr std::string_view kTypeName<RowRewriteEntry> = "row-rewrite";
template <>
constexpr std::string_view kTypeName<RowStoredEntry> = "row-stored";
template <>
constexpr std::string_view kTypeName<RowDeleteEntry> = "row-delete";
template <>
constexpr std::string_view kTypeName<RowRestoreEntry> = "row-restore";
template <>
constexpr std::string_view kTypeName<SourceRestoreEntry> = "source-restore";
template <>
constexpr std::string_view kTypeName<FileRemoveEntry> = "file-remove";
template <>
constexpr std::string_view kTypeName<FileRestoreEntry> = "file-restore";
template <>
constexpr std::string_view kTypeName<TagRestoreEntry> = "tag-restore";
template <>
constexpr std::string_view kTypeName<FolderRemoveEntry> = "folder-remove";

// A line's value at `key`, which must be there.
const nlohmann::json& At(const nlohmann::json& line, const char* key) {
  // Every reader below goes through here, so a missing key is always a JournalForged naming it.
  auto it = line.find(key);
  if (it == line.end()) throw JournalForged(std::string("нет поля ") + key);
  return *it;
}

[[noreturn]] void Wrong(const char* key) {
  throw JournalForged(std::string("неверное поле ") + key);
}

std::string Text(const nlohmann::json& line, const char* key) {
  const nlohmann::json& value = At(line, key);
  if (!value.is_string()) Wrong(key);
  return value.get<std::string>();
}

bool Flag(const nlohmann::json& line, const char* key) {
  const nlohmann::json& value = At(line, key);
  if (!value.is_boolean()) Wrong(key);
  return value.get<bool>();
}

// nlohmann keeps non-negative integers as unsigned, so 5 passes while -1, 2.5 or a string "5" are
// refused.
std::uint64_t Number(const nlohmann::json& line, const char* key) {
  const nlohmann::json& value = At(line, key);
  if (!value.is_number_unsigned()) Wrong(key);
  return value.get<std::uint64_t>();
}

// A JournalForged from the reading passes unchanged; any other std::exception becomes one about
// the song.
std::string Song(const nlohmann::json& line) {
  try {
    return TextFromJson(At(line, "song"));
  } catch (const JournalForged&) {
    throw;
  } catch (const std::exception&) {
    throw JournalForged("неверная песня");
  }
}

// Only std::runtime_error is turned into JournalForged here, unlike the song reader above, which
// converts any std::exception.
fs::path AnyPath(const nlohmann::json& line, const char* key) {
  try {
    return PathFromJson(At(line, key));
  } catch (const JournalForged&) {
    throw;
  } catch (const std::runtime_error&) {
    throw JournalForged(std::string("неверный путь в поле ") + key);
  }
}

// No part that leads elsewhere than it reads.
bool PlainParts(const fs::path& path) {
  // The root is left out of the check. A trailing separator gives an empty last part and is
  // refused, as a/b/ is, and so is an embedded NUL.
  for (const fs::path& part : path.relative_path())
    if (part.empty() || part == "." || part == "..") return false;
  return path.native().find('\0') == std::string::npos;
}

// A file or folder of the music folder, relative to it.
fs::path MusicPath(const nlohmann::json& line, const char* key) {
  // Artist/song.mp3 passes; ../x, /x and an empty path are refused.
  fs::path path = AnyPath(line, key);
  if (!PlainRelativePath(path)) throw JournalForged("путь вне папки музыки: " + path.string());
  return path;
}

// A file outside the base (a moved file's source), absolute.
fs::path SourcePath(const nlohmann::json& line, const char* key) {
  // /music/song.mp3 passes; a relative path, /music/ with no file name, or /a/../b is refused.
  fs::path path = AnyPath(line, key);
  if (!path.is_absolute() || !path.has_filename() || !PlainParts(path))
    throw JournalForged("неверный путь исходного файла: " + path.string());
  return path;
}

std::string Kept(const nlohmann::json& line) {
  const nlohmann::json& value = At(line, "kept");
  // A value that is not a string counts as empty and is refused: the name must be 1 to 18 decimal
  // digits, as 000123 is.
  const std::string name = value.is_string() ? value.get<std::string>() : std::string();
  if (name.empty() || name.size() > 18 ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw JournalForged("неверное имя сохранённого файла");
  return name;
}

// A row's values by column, each one StoredFromJson reads.
nlohmann::json RowValues(const nlohmann::json& line, const char* key) {
  auto it = line.find(key);
  if (it == line.end() || !it->is_object()) throw JournalForged("нет прежних значений строки");
  try {
    // Each value is only checked by StoredFromJson; the object is returned as written.
    for (const auto& [column, value] : it->items()) StoredFromJson(value);
  } catch (const std::runtime_error&) {
    throw JournalForged("неверные прежние значения строки");
  }
  return *it;
}

// Each entry's own fields, both ways.
// A row's change with the values the row had before: a run's rewrite, undo's delete and restore.
template <class E>
concept RowWithOld = std::is_same_v<E, RowRewriteEntry> || std::is_same_v<E, RowDeleteEntry> ||
    std::is_same_v<E, RowRestoreEntry>;
// The old values are written as held, to be checked by RowValues when read.
template <RowWithOld E>
nlohmann::json Fields(const E& e) {
  return {{"song", TextJson(e.song)}, {"old", e.old}};
}
template <RowWithOld E>
void Read(const nlohmann::json& l, E& e) {
  e.song = Song(l);
  e.old = RowValues(l, "old");
}
nlohmann::json Fields(const FolderEntry& e) { return {{"path", PathJson(e.path)}}; }
nlohmann::json Fields(const BroughtEntry& e) {
  return {{"from", PathJson(e.from)},
          {"to", PathJson(e.to)},
          {"song", TextJson(e.song)},
          {"print", e.print}};
}
nlohmann::json Fields(const ReplaceEntry& e) {
  return {{"from", PathJson(e.from)}, {"to", PathJson(e.to)}, {"move", e.move},
          {"song", TextJson(e.song)}, {"print", e.print},     {"kept", e.kept},
          {"keptPrint", e.keptPrint}};
}
nlohmann::json Fields(const SourceRemovedEntry& e) {
  return {{"from", PathJson(e.from)},
          {"to", PathJson(e.to)},
          {"song", TextJson(e.song)},
          {"print", e.print}};
}
nlohmann::json Fields(const TagEntry& e) {
  return {{"path", PathJson(e.path)}, {"song", TextJson(e.song)}, {"kept", e.kept},
          {"keptPrint", e.keptPrint}, {"replaces", e.replaces},   {"written", e.written},
          {"tagHash", e.tagHash},     {"audioSpan", e.audioSpan}, {"audioTail", e.audioTail}};
}
nlohmann::json Fields(const RowAddEntry& e) { return {{"song", TextJson(e.song)}}; }
nlohmann::json Fields(const RowStoredEntry& e) {
  return {{"song", TextJson(e.song)}, {"row", e.row}};
}
nlohmann::json Fields(const SourceRestoreEntry& e) {
  return {{"path", PathJson(e.path)}, {"from", PathJson(e.from)}};
}
nlohmann::json Fields(const FileRemoveEntry& e) { return {{"path", PathJson(e.path)}}; }
nlohmann::json Fields(const FileRestoreEntry& e) {
  return {{"path", PathJson(e.path)}, {"kept", e.kept}};
}
nlohmann::json Fields(const TagRestoreEntry& e) {
  return {{"path", PathJson(e.path)}, {"kept", e.kept}};
}
nlohmann::json Fields(const FolderRemoveEntry& e) { return {{"path", PathJson(e.path)}}; }

void Read(const nlohmann::json& l, FolderEntry& e) { e.path = MusicPath(l, "path"); }
// Needs e.move set beforehand from the line's type, as ReadAs does, since the flag decides whether
// from must be an absolute source path.
void Read(const nlohmann::json& l, BroughtEntry& e) {
  // A copy's source is only named, never changed: it is taken as written.
  e.from = e.move ? SourcePath(l, "from") : AnyPath(l, "from");
  e.to = MusicPath(l, "to");
  e.song = Song(l);
  e.print = Text(l, "print");
}
// Unlike a move or copy, from is always checked as a source path, whatever the move flag.
void Read(const nlohmann::json& l, ReplaceEntry& e) {
  e.from = SourcePath(l, "from");
  e.to = MusicPath(l, "to");
  e.move = Flag(l, "move");
  e.song = Song(l);
  e.print = Text(l, "print");
  e.kept = Kept(l);
  e.keptPrint = Text(l, "keptPrint");
}
void Read(const nlohmann::json& l, SourceRemovedEntry& e) {
  e.from = SourcePath(l, "from");
  e.to = MusicPath(l, "to");
  e.song = Song(l);
  e.print = Text(l, "print");
}
void Read(const nlohmann::json& l, TagEntry& e) {
  e.path = MusicPath(l, "path");
  e.song = Song(l);
  e.kept = Kept(l);
  e.keptPrint = Text(l, "keptPrint");
  e.replaces = Number(l, "replaces");
  e.written = Number(l, "written");
  e.tagHash = Text(l, "tagHash");
  e.audioSpan = Number(l, "audioSpan");
  e.audioTail = Text(l, "audioTail");
}
void Read(const nlohmann::json& l, RowAddEntry& e) { e.song = Song(l); }
void Read(const nlohmann::json& l, RowStoredEntry& e) {
  e.song = Song(l);
  e.row = Text(l, "row");
}
// The directions are the reverse of a move: path lies outside the base and from lies in the music
// folder.
void Read(const nlohmann::json& l, SourceRestoreEntry& e) {
  e.path = SourcePath(l, "path");
  e.from = MusicPath(l, "from");
}
void Read(const nlohmann::json& l, FileRemoveEntry& e) { e.path = MusicPath(l, "path"); }
void Read(const nlohmann::json& l, FileRestoreEntry& e) {
  e.path = MusicPath(l, "path");
  e.kept = Kept(l);
}
void Read(const nlohmann::json& l, TagRestoreEntry& e) {
  e.path = MusicPath(l, "path");
  e.kept = Kept(l);
}
void Read(const nlohmann::json& l, FolderRemoveEntry& e) { e.path = MusicPath(l, "path"); }

// A plain function, so overload resolution prefers it to the template for BroughtEntry.
std::string_view TypeName(const BroughtEntry& e) { return e.move ? "move" : "copy"; }
template <typename Entry>
std::string_view TypeName(const Entry&) {
  return kTypeName<Entry>;
}

// Recurses over the variant's alternatives by index. The first whose name matches reads the line,
// and running past the last throws. A row-add line is tried against each alternative before
// RowAddEntry in turn.
template <std::size_t I = 0>
JournalEntry ReadAs(std::string_view type, const nlohmann::json& line) {
  if constexpr (I == std::variant_size_v<JournalEntry>) {
    throw JournalForged("неизвестная запись «" + std::string(type) + "»");
  } else {
    using Entry = std::variant_alternative_t<I, JournalEntry>;
    // Value-initialized, so the move flag starts false until the type sets it.
    Entry entry{};
    if constexpr (std::is_same_v<Entry, BroughtEntry>) {
      if (type == "copy" || type == "move") {
        entry.move = type == "move";
        Read(line, entry);
        return entry;
      }
    } else if (type == kTypeName<Entry>) {
      Read(line, entry);
      return entry;
    }
    return ReadAs<I + 1>(type, line);
  }
}

// Fields of the header that must have their type when they are there.
const char* const kHeaderTexts[] = {"when", "kind", "baseId", "undoes"};

}  // namespace

// Empty and rooted paths fail; on Windows a drive-relative C:x has a root name and fails too.
bool PlainRelativePath(const fs::path& path) {
  return !path.empty() && !path.has_root_path() && PlainParts(path);
}

nlohmann::json ToJson(const JournalEntry& entry) {
  return std::visit(
      [](const auto& e) {
        nlohmann::json line = Fields(e);
        line["type"] = std::string(TypeName(e));
        return line;
      },
      entry);
}

JournalEntry EntryFromJson(const nlohmann::json& line) {
  auto type = line.find("type");
  if (type == line.end() || !type->is_string()) throw JournalForged("запись без типа");
  return ReadAs(type->get_ref<const std::string&>(), line);
}

std::string SongOf(const JournalEntry& entry) {
  return std::visit(
      [](const auto& e) -> std::string {
        // Checked per alternative at compile time; entries without a song give an empty string.
        if constexpr (requires { e.song; })
          return e.song;
        else
          return {};
      },
      entry);
}

nlohmann::json ToJson(const RunHeader& header) {
  nlohmann::json line = {{"type", "run"},           {"version", header.version},
                         {"id", header.id},         {"when", header.when},
                         {"kind", header.kind},     {"base", PathJson(header.base)},
                         {"baseId", header.baseId}, {"music", PathJson(header.music)},
                         {"pid", header.pid}};
  // Extra fields are merged in last and overwrite a standard key of the same name.
  line.update(header.fields);
  return line;
}

RunHeader HeaderFromJson(const nlohmann::json& line, const std::string& id) {
  const std::string damaged = "Повреждён журнал запуска " + id;
  auto type = line.find("type");
  auto lineId = line.find("id");
  // A journal whose line names another id is refused, so a file renamed under another run's id is
  // not taken for it.
  if (type == line.end() || *type != "run" || lineId == line.end() || *lineId != id)
    throw std::runtime_error(damaged + ": это не журнал запуска " + id);
  // These keys may be absent, which gives empty strings below, but when present they must be
  // strings.
  for (const char* key : kHeaderTexts)
    if (line.contains(key) && !line.at(key).is_string())
      throw std::runtime_error(damaged + ": неверное поле " + key);
  RunHeader header;
  header.id = id;
  header.when = line.value("when", "");
  header.kind = line.value("kind", "");
  header.baseId = line.value("baseId", "");
  // An earlier form of the journal has no version, or another: it is read, and not undone.
  if (auto v = line.find("version"); v != line.end() && v->is_number_integer())
    header.version = v->get<int>();
  if (auto pid = line.find("pid"); pid != line.end() && pid->is_number_integer())
    header.pid = pid->get<long long>();
  try {
    if (line.contains("base")) header.base = PathFromJson(line.at("base"));
    if (line.contains("music")) header.music = PathFromJson(line.at("music"));
  } catch (const std::runtime_error&) {
    throw std::runtime_error(damaged + ": неверный путь базы или папки музыки");
  }
  // Any key outside the standard header keys goes into fields, so keys such as files and folders
  // from an import survive a read and a rewrite.
  for (const auto& [key, value] : line.items())
    if (!ToJson(RunHeader{}).contains(key)) header.fields[key] = value;
  return header;
}

nlohmann::json ToJson(const JournalEnd& end) {
  // As with the header, extra fields can overwrite songs.
  nlohmann::json line = {{"type", "end"}, {"songs", end.songs}};
  line.update(end.fields);
  return line;
}

bool IsEndLine(const nlohmann::json& line) {
  auto it = line.find("type");
  // A type that is missing or not a string makes the line no end line, rather than throwing.
  return it != line.end() && it->is_string() && it->get_ref<const std::string&>() == "end";
}

}  // namespace kvx
