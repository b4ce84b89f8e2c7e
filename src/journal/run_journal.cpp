/*
 * Creates a run's journal under the base's runs folder with a fresh id, locks it and writes its
 * header. It then writes one change line per call the run makes. Before a file is replaced or a
 * tag is rewritten, the old contents are kept in a folder named after the id, by link, copy or raw
 * bytes. Flush makes the lines and the kept files durable, and End writes the end line and then
 * flushes.
 */
#include "journal/run_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "fileops/whole_file.h"
#include "journal/base_identity.h"
#include "journal/file_print.h"
#include "journal/journal_values.h"

namespace kvx {
namespace {

// The run's id from its start time (UTC), so that ids sort as the runs ran; and the time itself.
std::pair<std::string, std::string> StartStamp() {
  // The id has the form YYYYMMDD-HHMMSS-mmm and the time is ISO 8601 with milliseconds and Z. Both
  // are taken from one reading of the clock, so they agree.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  ::gmtime_r(&seconds, &tm);
  char id[96], when[96];
  std::snprintf(id, sizeof id, "%04d%02d%02d-%02d%02d%02d-%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return {id, when};
}

// A short read gives an empty string, which callers tell from a real head only by comparing its
// size with the size asked for.
std::string ReadHead(const fs::path& file, std::uint64_t size) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (static_cast<std::uint64_t>(in.gcount()) != size) return {};
  return bytes;
}

// An fsync of a directory makes its entries durable. A failing close also counts as a failure.
bool SyncFolder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// Everything written to the file system that holds `dir`: one call for many kept files.
bool SyncFileSystemOf(const fs::path& dir) {
  // syncfs flushes the whole file system of `dir`, which is cheaper than one fsync per kept file.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  return ::close(fd) == 0 && ok;
}

std::string Hex(std::uint64_t v) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

fs::path NormalPath(const fs::path& path) {
  fs::path normal = fs::absolute(path).lexically_normal();
  // Drops a trailing separator: "/a/b/" normalizes with an empty file name and becomes "/a/b". The
  // root "/" has no relative part, so it is left as it is.
  return normal.has_filename() || !normal.has_relative_path() ? normal : normal.parent_path();
}

fs::path RunsFolderOf(const fs::path& baseFolder) { return baseFolder / kRunsFolderName; }

fs::path JournalFileOf(const fs::path& runsFolder, std::string_view id) {
  return runsFolder / (std::string(id) + ".jsonl");
}

// The kept folder bears the bare id, beside the journal file of the same id with ".jsonl".
fs::path KeptFolderOf(const fs::path& runsFolder, std::string_view id) {
  return runsFolder / std::string(id);
}

RunJournal::RunJournal(const fs::path& baseFolder, const fs::path& musicFolder,
                       std::string_view kind, nlohmann::json header, FileOps& ops)
    : ops_(ops), runs_(RunsFolderOf(NormalPath(baseFolder))), music_(NormalPath(musicFolder)) {
  const fs::path base = NormalPath(baseFolder);
  const std::string identity = BaseIdentity(base);
  const std::string failed = "Не удаётся создать журнал запуска в папке " + runs_.string();
  if (!ops_.MakeDir(runs_)) throw std::runtime_error(failed);
  auto [id, when] = StartStamp();
  // O_EXCL makes the open fail when the name is taken. Two runs in the same millisecond therefore
  // get "id" and "id-2", and so on. Any other error, or more than 1000 tries, throws.
  for (int n = 1; !fd_; ++n) {
    id_ = n == 1 ? id : id + "-" + std::to_string(n);
    fd_.Reset(::open(JournalFileOf(runs_, id_).c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644));
    if (!fd_ && (errno != EEXIST || n > 1000)) throw std::runtime_error(failed);
  }
  // Held until the process ends, however it ends: while it is, the run is going. A file system
  // without locks leaves the run looking ended, as a killed one.
  ::flock(fd_.get(), LOCK_EX | LOCK_NB);
  // A music folder inside the base goes with it when the base is copied.
  const fs::path inBase = music_.lexically_relative(base);
  // lexically_relative is empty when the roots differ, and starts with ".." when the music folder
  // lies outside. With base /m/base, music /m/base/songs is stored as "songs", while /m/other is
  // stored as its absolute path.
  const bool musicInBase = !inBase.empty() && *inBase.begin() != "..";
  RunHeader line{kJournalVersion,
                 id_,
                 when,
                 std::string(kind),
                 base,
                 identity,
                 musicInBase ? inBase : music_,
                 static_cast<long long>(::getpid()),
                 std::move(header)};
  writeLine(ToJson(line));
}

RunJournal::~RunJournal() = default;

// The song is counted before the line is written, so the end line's count covers every line handed
// here.
void RunJournal::Write(const JournalEntry& entry) {
  songs_.Add(entry);
  writeLine(ToJson(entry));
}

void RunJournal::writeLine(const nlohmann::json& line) {
  if (!WriteAll(fd_.get(), JsonLine(line)))
    throw std::runtime_error("Не удаётся записать журнал запуска " +
                             JournalFileOf(runs_, id_).string());
}

// Rejects paths outside the music folder and the folder itself. With music /m, "/m/a/b.mp3" gives
// "a/b.mp3", while "/m" gives "." and "/x" gives "../x", which both give nullopt.
std::optional<fs::path> RunJournal::inMusic(const fs::path& entry) const {
  const fs::path rel = NormalPath(entry).lexically_relative(music_);
  if (rel.empty() || *rel.begin() == ".." || *rel.begin() == ".") return std::nullopt;
  return rel;
}

fs::path RunJournal::MusicPath(const fs::path& entry) const {
  std::optional<fs::path> rel = inMusic(entry);
  if (!rel)
    throw std::runtime_error("Файл " + entry.string() + " вне папки музыки " + music_.string());
  return *rel;
}

void RunJournal::FolderMade(const fs::path& dir) {
  // Only folders of the music folder are undone.
  if (inMusic(dir)) Write(FolderEntry{MusicPath(dir)});
}

void RunJournal::Bringing(const fs::path& from, const fs::path& to, bool move,
                          std::string_view song, const std::optional<FilePrint>& print) {
  Write(BroughtEntry{move, fs::absolute(from), MusicPath(to), std::string(song),
                     print ? print->Text() : ""});
}

bool RunJournal::Replacing(const fs::path& from, const fs::path& to, bool move,
                           std::string_view song, const std::optional<FilePrint>& print) {
  // Returns false, writing no line, when the present file has no print or cannot be kept. The kept
  // file exists before the line that names it is written.
  auto old = PrintOf(to);
  if (!old) return false;
  const fs::path path = MusicPath(to);
  std::string kept = keepFile(to);
  if (kept.empty()) return false;
  Write(ReplaceEntry{fs::absolute(from), path, move, std::string(song), print ? print->Text() : "",
                     kept, old->Text()});
  return true;
}

void RunJournal::RemovingSource(const fs::path& from, const fs::path& to, std::string_view song,
                                std::optional<FilePrint> print) {
  // Without a print from the caller, the print is taken of the bytes now at the destination.
  if (!print) print = PrintOf(to);
  Write(SourceRemovedEntry{fs::absolute(from), MusicPath(to), std::string(song),
                           print ? print->Text() : ""});
}

// The old tag is the first `replaces` bytes; they are kept raw. The audio tail is hashed over at
// most kPrintSpan bytes after them. With a file of 10,000 bytes and replaces 4,096, the span is
// min(kPrintSpan, 5,904).
bool RunJournal::RewritingTag(const fs::path& file, std::string_view song, std::string_view tag,
                              std::uint64_t replaces) {
  auto old = PrintOf(file);
  if (!old || replaces > old->size) return false;
  const std::string head = ReadHead(file, replaces);
  if (head.size() != replaces) return false;
  // The audio stays; its last bytes tell the rewritten file from one changed since.
  const std::uint64_t span = std::min(kPrintSpan, old->size - replaces);
  auto audioTail = HashOfRange(file, old->size - span, span);
  if (!audioTail) return false;
  const fs::path path = MusicPath(file);
  std::string kept = keepBytes(head);
  if (kept.empty()) return false;
  Write(TagEntry{path, std::string(song), kept, old->Text(), replaces, tag.size(),
                 Hex(HashOfBytes(tag)), span, Hex(*audioTail)});
  return true;
}

void RunJournal::AddingRow(const TSongData& song) { Write(RowAddEntry{song.Path.str()}); }

// The old values are those the table's current row holds at this call, so it must come before the
// row is changed.
void RunJournal::RewritingRow(SongTable& table, const TSongData& song) {
  Write(RowRewriteEntry{song.Path.str(), StoredRowJson(table)});
}

void RunJournal::RowStored(SongTable& table, const TSongData& song) {
  Write(RowStoredEntry{song.Path.str(), RowPrint(StoredRowJson(table))});
}

// Each `ok = X && ok` runs its call even after an earlier failure. Copies need their own flush,
// while linked files share bytes already on disk. The flags are cleared before the throw, so a
// failed flush is not retried.
void RunJournal::Flush() {
  bool ok = ::fsync(fd_.get()) == 0;
  // The names too: the journal's own, the kept folder's, and those of the files kept.
  if (namesSinceFlush_ || keptSinceFlush_) ok = SyncFolder(runs_) && ok;
  if (keptSinceFlush_) {
    if (bytesSinceFlush_) ok = SyncFileSystemOf(keptFolder()) && ok;
    for (const fs::path& copy : copiesSinceFlush_) ok = ops_.Flush(copy) && ok;
    ok = SyncFolder(keptFolder()) && ok;
  }
  namesSinceFlush_ = keptSinceFlush_ = bytesSinceFlush_ = false;
  copiesSinceFlush_.clear();
  if (!ok)
    throw std::runtime_error("Не удаётся записать журнал запуска " +
                             JournalFileOf(runs_, id_).string());
}

// The end line goes through the same flush, so it becomes durable together with everything kept.
void RunJournal::End(const nlohmann::json& summary) {
  writeLine(ToJson(JournalEnd{songs_.count(), summary}));
  Flush();
}

fs::path RunJournal::keptFolder() { return KeptFolderOf(runs_, id_); }

// Kept names count up from 1, shared with keepBytes. kept_ rises even when keeping fails, so a
// failure leaves a gap in the numbers. A link is tried first, to avoid copying data.
std::string RunJournal::keepFile(const fs::path& file) {
  if (!ops_.MakeDir(keptFolder())) return {};
  std::string name = std::to_string(++kept_);
  const fs::path to = keptFolder() / name;
  if (!ops_.LinkFile(file, to, false)) {
    if (!ops_.CopyFile(file, to, false)) return {};
    copiesSinceFlush_.push_back(to);
  }
  keptSinceFlush_ = true;
  return name;
}

// Not flushed one by one: a batch of tag rewrites keeps many, and Flush makes them durable at once.
std::string RunJournal::keepBytes(std::string_view bytes) {
  if (!ops_.MakeDir(keptFolder())) return {};
  std::string name = std::to_string(++kept_);
  const fs::path to = keptFolder() / name;
  // O_EXCL refuses an existing name. A file whose write or close failed is unlinked, so no partial
  // kept file stays under a name.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return {};
  const bool ok = static_cast<bool>(WriteAll(fd, bytes));
  if (::close(fd) != 0 || !ok) {
    ::unlink(to.c_str());
    return {};
  }
  keptSinceFlush_ = true;
  bytesSinceFlush_ = true;
  return name;
}

}  // namespace kvx
