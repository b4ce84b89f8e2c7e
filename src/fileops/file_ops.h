#pragma once
// Every change a run makes to the file system goes through this interface, so that a run can be
// planned without writing anything and tests can make any step fail. Each change returns what
// happened: success, or the system's error that stopped it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "fileops/file_result.h"

namespace kvx {

namespace fs = std::filesystem;

class FileReleaser;

// What a run sees of one entry of the file system.
struct EntryFacts {
  fs::file_type type = fs::file_type::not_found;
  std::uintmax_t size = 0;   // of a regular file
  std::uint64_t device = 0;  // the file system holding the entry
  std::uint64_t inode = 0;   // with `device`, the entry itself: hard links share it

  bool exists() const { return type != fs::file_type::not_found; }
};

class FileOps {
 public:
  virtual ~FileOps() = default;

  // Makes one folder; succeeds when it exists afterwards.
  virtual FileResult MakeDir(const fs::path& dir) = 0;
  // Copies a file's bytes, with the permissions of `from` made writable; with replace false an
  // existing target makes it fail. The copy is built under a temporary name beside `to` and
  // renamed into place once complete, so `to` is never seen cut off and a failed copy leaves a
  // replaced target as it was.
  virtual FileResult CopyFile(const fs::path& from, const fs::path& to, bool replace) = 0;
  // Creates `to` (replacing it in one step, as CopyFile does) from `prefix` followed by the bytes
  // of `from` after its first `skip` bytes, flushed to disk, with the permissions of `from` made
  // writable.
  virtual FileResult WriteSpliced(const fs::path& to, std::string_view prefix, const fs::path& from,
                                  std::uint64_t skip) = 0;
  // Creates `to`, which must not exist yet, from `prefix` followed by the bytes of `from` after
  // its first `skip` bytes, with the permissions of `from` made writable: CopyFile with a new
  // start, built under a temporary name as CopyFile does. Not flushed, since a new file replaces
  // nothing; an existing `to` makes it fail.
  virtual FileResult CopySpliced(const fs::path& from, const fs::path& to, std::string_view prefix,
                                 std::uint64_t skip) = 0;
  // Creates `to`, which must not exist yet, from `prefix` followed by the bytes of `from` after
  // its first `skip` bytes, with the permissions of `from` made writable. Written straight under
  // its own name and not flushed (a large one starts going to disk at once): for a buffer file
  // that is renamed over another only after a flush. A failed write removes what it wrote.
  virtual FileResult WriteBuffer(const fs::path& to, std::string_view prefix, const fs::path& from,
                                 std::uint64_t skip) = 0;
  // Gives the file `from` the second name `to` (a hard link: no bytes are copied, `from` stays).
  // With replace false an existing `to` makes it fail; else it is replaced in one step. Fails
  // across file systems and where links are not supported; the caller then copies.
  virtual FileResult LinkFile(const fs::path& from, const fs::path& to, bool replace) = 0;
  // Makes everything written to the file system that holds `entry` (files and names) durable on
  // disk: one call for a whole batch of new files.
  virtual FileResult FlushFileSystem(const fs::path& entry) = 0;
  // Removes from `dir` the temporary files and buffers (IsTemporaryName) that a killed run left
  // behind (those of runs still alive stay); fails when the folder cannot be read or one cannot
  // be removed.
  virtual FileResult RemoveLeftovers(const fs::path& dir) = 0;
  virtual FileResult Remove(const fs::path& file) = 0;
  // Renames in one step, replacing an existing `to`.
  virtual FileResult Rename(const fs::path& from, const fs::path& to) = 0;
  // Rename, with the file `to` named before freed later by `releaser` instead of at once: for many
  // replacements in a row. By default a plain Rename.
  virtual FileResult RenameOver(const fs::path& from, const fs::path& to, FileReleaser& releaser);
  // Clears the read-only state (the attribute reset of the original platform).
  virtual FileResult MakeWritable(const fs::path& file) = 0;
  // Creates `to` with exactly `bytes`, flushed to disk, replacing an existing `to` in one step.
  virtual FileResult WriteFile(const fs::path& to, std::string_view bytes) = 0;
  // Overwrites the bytes of the existing `file` from `offset` on, growing it when they reach past
  // its end. Not flushed: many pieces share one Flush.
  virtual FileResult WriteAt(const fs::path& file, std::uint64_t offset,
                             std::string_view bytes) = 0;
  // Flushes what was written to `file` to disk.
  virtual FileResult Flush(const fs::path& file) = 0;
  // Cuts the existing `file` to `size` bytes and flushes it.
  virtual FileResult Truncate(const fs::path& file, std::uint64_t size) = 0;

  // Lookups. A run asks these instead of the file system, so that a dry run sees what its own
  // steps would have made or removed; by default they ask the file system.

  // The entry `entry` names, the link there followed when `followLinks`.
  virtual EntryFacts Look(const fs::path& entry, bool followLinks = true);
  // Bytes this user may still write on the file system holding `dir`; nullopt when unknown.
  virtual std::optional<std::uintmax_t> FreeSpace(const fs::path& dir);
  // True when this user may make files in the folder `dir`.
  virtual bool CanWriteIn(const fs::path& dir);

  bool IsFile(const fs::path& entry) { return Look(entry).type == fs::file_type::regular; }
  bool IsFolder(const fs::path& entry) { return Look(entry).type == fs::file_type::directory; }
  // Anything at all, a dangling link too.
  bool AnythingAt(const fs::path& entry) { return Look(entry, false).exists(); }
  // True when both exist and are one file or folder (two names of one file too).
  bool SameEntry(const fs::path& a, const fs::path& b);
  // Removes the folder `dir` when it is empty; fails when it is not, or cannot be removed.
  virtual FileResult RemoveDir(const fs::path& dir) = 0;
};

// The real file system.
FileOps& RealFileOps();

// True for a name of the temporary files a copy or a rewrite is built under, and of the buffers
// of tag rewrites.
bool IsTemporaryName(std::string_view name);

// The buffer a rewrite of `file` is written to beside it before it replaces the file: the file's
// name, the mark of this process and "~" ("SONG.MP3.kvx4711~"), so that a user still sees whose
// buffer it is and a later run can tell a killed run's buffer from a user's own "SONG.MP3~".
fs::path BufferNameOf(const fs::path& file);

}  // namespace kvx
