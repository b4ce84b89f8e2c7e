#pragma once
// The journal of one run: a file of JSON lines in the base folder's runs folder, a header (id,
// time, kind, options, the base's identity, its music folder) and then every change of the run in
// order, each written before the change is made. What a change replaces (a file, a tag's bytes, a
// row's values) is kept there, so that the run can be undone, also after it was killed. Files of
// the music folder are named relative to it, so that a copy of the whole base undoes its own. The
// run holds a lock on its journal while it lives.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/song_table.h"
#include "base/store_song.h"
#include "fileops/file_descriptor.h"
#include "fileops/file_ops.h"
#include "journal/file_print.h"
#include "journal/journal_entries.h"
#include "journal/journal_reader.h"

namespace kvx {

namespace fs = std::filesystem;

// The form of the journals this program writes; it undoes only those.
inline constexpr int kJournalVersion = 2;

// The folder that holds a base's journals: one name the base's own files never take.
inline constexpr const char* kRunsFolderName = "kvexchange-runs";
fs::path RunsFolderOf(const fs::path& baseFolder);
// `path` absolute and normal, without a final separator: paths below a folder so made compare
// with it by their parts.
fs::path NormalPath(const fs::path& path);
// A run's journal and the folder of what it keeps.
fs::path JournalFileOf(const fs::path& runsFolder, std::string_view id);
fs::path KeptFolderOf(const fs::path& runsFolder, std::string_view id);

class RunJournal final : public RowChanges {
 public:
  // Starts the journal of a new run of `kind` on the base at `baseFolder` with the music folder
  // `musicFolder`; `header` gives the run's own fields (options, sources, ...). Gives the base
  // its identity when it has none. Throws with the user's message when it cannot be written: a
  // run does not go on unrecorded.
  RunJournal(const fs::path& baseFolder, const fs::path& musicFolder, std::string_view kind,
             nlohmann::json header, FileOps& ops);
  ~RunJournal() override;
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  const std::string& id() const { return id_; }

  // A folder is about to be made.
  void FolderMade(const fs::path& dir);
  // A new file `to` is about to be made from `from` (copied, or linked for a move), whose print
  // is `print` (PrintOf).
  void Bringing(const fs::path& from, const fs::path& to, bool move, std::string_view song,
                const std::optional<FilePrint>& print);
  // The present file `to` is about to be replaced by `from`, whose print is `print`: it is kept
  // first (a second name where the file system allows, else a copy). False when it cannot be
  // kept: then it must stay.
  bool Replacing(const fs::path& from, const fs::path& to, bool move, std::string_view song,
                 const std::optional<FilePrint>& print);
  // The source `from` of the completed move of `song` is about to be deleted; its bytes are at
  // `to`, whose print is `print` when it was made already (else it is made here).
  void RemovingSource(const fs::path& from, const fs::path& to, std::string_view song,
                      std::optional<FilePrint> print = std::nullopt);
  // The tag of `file`, its first `replaces` bytes, is about to become `tag`. The old bytes are
  // kept; false when they cannot be: then the tag must not be written.
  bool RewritingTag(const fs::path& file, std::string_view song, std::string_view tag,
                    std::uint64_t replaces);

  void AddingRow(const TSongData& song) override;
  void RewritingRow(SongTable& table, const TSongData& song) override;
  void RowStored(SongTable& table, const TSongData& song) override;

  // Any other change, as the caller describes it.
  void Write(const JournalEntry& entry);
  // A file or folder of the music folder as the journal names it: relative to that folder. Throws
  // when it lies outside.
  fs::path MusicPath(const fs::path& entry) const;

  // Makes the journal and what it kept durable; called before a batch of rows is committed and
  // before the sources of moved songs are deleted.
  void Flush();
  // The run ended; `summary` says how.
  void End(const nlohmann::json& summary);

 private:
  void writeLine(const nlohmann::json& line);
  // Keeps `bytes` or the file `file` under a new name in the kept folder; the name, or "" when
  // it could not be kept.
  std::string keepBytes(std::string_view bytes);
  std::string keepFile(const fs::path& file);
  fs::path keptFolder();

  // `entry` relative to the music folder; nullopt when it lies outside.
  std::optional<fs::path> inMusic(const fs::path& entry) const;

  FileOps& ops_;
  fs::path runs_;
  fs::path music_;  // absolute
  std::string id_;
  FileDescriptor fd_;
  int kept_ = 0;
  SongCounter songs_;
  bool namesSinceFlush_ = true;  // the journal's own name, on the first flush
  bool keptSinceFlush_ = false;
  bool bytesSinceFlush_ = false;            // kept tags written since, not yet flushed
  std::vector<fs::path> copiesSinceFlush_;  // kept as copies, not yet flushed
};

}  // namespace kvx
