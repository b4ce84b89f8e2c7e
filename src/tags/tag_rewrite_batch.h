#pragma once
// Tag rewrites of many files sharing one flush. Each file's new content is written to its buffer
// file (BufferNameOf: "name", the process's mark, "~") without a flush; when the batch is
// committed, every file system involved is flushed once (a lone buffer by itself) and then each
// buffer is renamed over its file. After a crash at any moment each file is whole, old or new: no
// buffer replaces a file before it is on disk. A buffer replaces only the file it was built from:
// a file another program replaced or changed meanwhile keeps what it then holds.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fileops/file_ops.h"
#include "fileops/file_releaser.h"

namespace kvx {

namespace fs = std::filesystem;

// The new tag of a file, and how many leading bytes of the file (the old tag) it replaces.
struct PlannedTag {
  std::string bytes;
  std::uint64_t replaces = 0;
};
// The tag a file is to get; nullopt when it is not to be rewritten.
using TagPlanner = std::function<std::optional<PlannedTag>(const fs::path& file)>;

class TagRewriteBatch {
 public:
  // How much may wait for one flush: bounds the disk space the buffers take, the memory the batch
  // holds and how long an outcome waits.
  struct Limits {
    std::size_t files = 500;
    std::uint64_t bytes = std::uint64_t{128} << 20;
    std::chrono::steady_clock::duration age = std::chrono::seconds(1);
  };
  // What became of a file: told in the order the files were added.
  enum class Result {
    Rewritten,
    NotWritten,  // missing, no plan, or its buffer, the flush or its rename failed
    Changed,     // replaced, changed or removed by another program while its buffer was made
  };
  using Outcome = std::function<void(Result)>;

  explicit TagRewriteBatch(FileOps& ops = RealFileOps()) : TagRewriteBatch(ops, Limits{}) {}
  TagRewriteBatch(FileOps& ops, Limits limits) : ops_(ops), limits_(limits) {}
  // What still waits is given up: the files stay as they were, their buffers go, their outcomes
  // are not told.
  ~TagRewriteBatch();
  TagRewriteBatch(const TagRewriteBatch&) = delete;
  TagRewriteBatch& operator=(const TagRewriteBatch&) = delete;

  // Puts the tag `plan` gives in place of the file's old tag (the file made writable at once),
  // the bytes behind the old tag kept. A file already waiting commits the batch first, so that
  // its plan starts from the earlier rewrite, as does a file whose buffer would take the name of
  // a waiting one; a limit reached commits it afterwards. A file that
  // cannot be rewritten (missing, no plan, its buffer not written) is told so in its turn and
  // left as it was.
  void Add(const fs::path& file, const TagPlanner& plan, Outcome outcome);
  // Flushes the file systems of the waiting files, renames each buffer over its file unless the
  // file is no longer the one the buffer was built from, and tells every outcome. A failed flush
  // rewrites none of them; a failed rename only its own file. A buffer whose file was not
  // rewritten is removed.
  void Commit();

  bool Empty() const { return entries_.empty(); }

  // Called once the buffers are flushed, before the first is renamed (a run journal made durable
  // first); false rewrites none of them.
  void BeforeRenames(std::function<bool()> hook) { beforeRenames_ = std::move(hook); }

  // A batch of one file; true when it was rewritten.
  static bool RewriteOne(const fs::path& file, const TagPlanner& plan, FileOps& ops);

 private:
  // What tells one file from another that took its name or its place: the file itself, its size
  // and its times. Anyone writing it changes its change time, which no one can set back.
  struct FileFacts {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    // The same file with the same bytes; `withCtime` false leaves the change time out (making the
    // file writable changes it).
    bool Same(const FileFacts& other, bool withCtime = true) const;
  };
  // The facts of `file` now; nullopt when it is gone.
  static std::optional<FileFacts> FactsOf(const fs::path& file);

  struct Entry {
    fs::path file;
    fs::path buffer;  // empty when nothing was written
    Outcome outcome;
    FileFacts facts;       // of the file the buffer was built from
    bool changed = false;  // the file changed while its buffer was made
  };

  FileOps& ops_;
  const Limits limits_;
  std::vector<Entry> entries_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> waiting_;  // the files with a buffer
  // Writes the entry's buffer; left without one when the file cannot be rewritten.
  void Write(Entry& e, const FileFacts& facts, const TagPlanner& plan);

  struct FileSystem {
    std::uint64_t volume;
    fs::path folder;  // one of its folders, to flush it by
    fs::path buffer;  // its first buffer, flushed alone when it is the only one
    std::size_t buffers = 0;
  };
  std::vector<FileSystem> fileSystems_;
  std::uint64_t bytes_ = 0;
  std::chrono::steady_clock::time_point firstAdded_;
  std::function<bool()> beforeRenames_;
  // Frees the replaced originals while later files are written; destroyed first, so that the
  // batch is gone only once they are freed.
  FileReleaser releaser_;
};

}  // namespace kvx
