#pragma once
// The lines of a run's journal, one type per kind of line, each with its own way to and from
// JSON. Lines are read as untrusted input: every value is checked for its type and every path for
// its form before it is used. A file of the music folder must be a plain relative path below it,
// a moved file's source an absolute path without "." or "..", a kept file's name a number. A line
// of another form, or of a kind no run writes, throws JournalForged.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>

namespace kvx {

namespace fs = std::filesystem;

class JournalForged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first line: which run, of which base and music folder, and the run's own fields.
struct RunHeader {
  int version = 0;
  std::string id;
  std::string when;  // UTC, ISO 8601
  std::string kind;  // "import-esr", "import-mp3", "export", "undo"
  fs::path base;     // absolute
  std::string baseId;
  fs::path music;  // relative to the base when it lies in it, else absolute
  long long pid = 0;
  nlohmann::json fields = nlohmann::json::object();  // options, sources, the run undone, ...
};
nlohmann::json ToJson(const RunHeader& header);
// Throws std::runtime_error with the user's message when `line` is no header of the run `id`.
RunHeader HeaderFromJson(const nlohmann::json& line, const std::string& id);

// Paths named "music" below are relative to the music folder; "source" paths are absolute.
// Songs are CP1251 song paths; prints are FilePrint texts ("" when there was none).

// A folder of the music folder made by the run.
struct FolderEntry {
  fs::path path;  // music
};
// A new file brought in: copied, or linked for a move.
struct BroughtEntry {
  bool move = false;
  fs::path from;  // source
  fs::path to;    // music
  std::string song;
  std::string print;  // of the file brought
};
// A present file replaced; the old one was kept first.
struct ReplaceEntry {
  fs::path from;  // source
  fs::path to;    // music
  bool move = false;
  std::string song;
  std::string print;  // of the new file
  std::string kept;   // the kept file's name in the run's kept folder
  std::string keptPrint;
};
// The source of a completed move is about to be deleted; its bytes are at `to`.
struct SourceRemovedEntry {
  fs::path from;  // source
  fs::path to;    // music
  std::string song;
  std::string print;
};
// A tag rewritten in place; its old bytes were kept.
struct TagEntry {
  fs::path path;  // music
  std::string song;
  std::string kept;
  std::string keptPrint;
  std::uint64_t replaces = 0;  // the bytes the new tag replaced
  std::uint64_t written = 0;   // the new tag's length
  std::string tagHash;         // of the new tag, hex
  std::uint64_t audioSpan = 0;
  std::string audioTail;  // hash of the file's last audioSpan bytes, hex
};
struct RowAddEntry {
  std::string song;
};
struct RowRewriteEntry {
  std::string song;
  nlohmann::json old;  // the row's values before, by column (StoredRowJson)
};
// The row just added or rewritten: its values' print (RowPrint).
struct RowStoredEntry {
  std::string song;
  std::string row;
};

// An undo's own steps, named as they are done.
struct RowDeleteEntry {
  std::string song;
  nlohmann::json old;
};
struct RowRestoreEntry {
  std::string song;
  nlohmann::json old;  // the values the row had before it was restored
};
struct SourceRestoreEntry {
  fs::path path;  // source
  fs::path from;  // music
};
struct FileRemoveEntry {
  fs::path path;  // music
};
struct FileRestoreEntry {
  fs::path path;  // music
  std::string kept;
};
struct TagRestoreEntry {
  fs::path path;  // music
  std::string kept;
};
struct FolderRemoveEntry {
  fs::path path;  // music
};

using JournalEntry =
    std::variant<FolderEntry, BroughtEntry, ReplaceEntry, SourceRemovedEntry, TagEntry, RowAddEntry,
                 RowRewriteEntry, RowStoredEntry, RowDeleteEntry, RowRestoreEntry,
                 SourceRestoreEntry, FileRemoveEntry, FileRestoreEntry, TagRestoreEntry,
                 FolderRemoveEntry>;

nlohmann::json ToJson(const JournalEntry& entry);
// Throws JournalForged, naming what is wrong, for a line of no known kind or form.
JournalEntry EntryFromJson(const nlohmann::json& line);

// A path relative to the folder it is joined to, none of whose parts leads elsewhere than it reads
// (no ".", "..", empty part or NUL): the form of every music folder path of a journal.
bool PlainRelativePath(const fs::path& path);

// The song a line is about; empty when it names none.
std::string SongOf(const JournalEntry& entry);

// The last line: how the run ended.
struct JournalEnd {
  std::uint64_t songs = 0;                           // songs the run changed
  nlohmann::json fields = nlohmann::json::object();  // the run's own counts
};
nlohmann::json ToJson(const JournalEnd& end);
// True for a line of the end's kind.
bool IsEndLine(const nlohmann::json& line);

}  // namespace kvx
