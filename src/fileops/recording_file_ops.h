#pragma once
// A FileOps that records every step a run takes, and either carries it out through another FileOps
// or only plans it (a dry run).

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fileops/file_ops.h"

namespace kvx {

enum class FileStepKind {
  MakeDir,
  CopyFile,
  WriteSpliced,
  CopySpliced,
  WriteBuffer,
  LinkFile,
  FlushFileSystem,
  RemoveLeftovers,
  Remove,
  Rename,
  MakeWritable,
  WriteFile,
  WriteAt,
  Flush,
  Truncate,
  RemoveDir
};

// "MakeDir", "CopyFile", ... as the kind is named in code.
const char* FileStepKindName(FileStepKind kind);

struct FileStep {
  FileStepKind kind;
  fs::path path;         // the folder or file the step makes, changes or removes
  fs::path source;       // the file copied, spliced, linked or renamed from; else empty
  bool replace = false;  // CopyFile's and LinkFile's replace; true for WriteSpliced and Rename
  bool ok = false;       // what the step returned
};

// One line for a plan: the kind, then the source and "->" when there is one, then the path.
std::string DescribeFileStep(const FileStep& step);

class RecordingFileOps : public FileOps {
 public:
  enum class Steps {
    Carried,  // through the target
    Planned,  // a dry run: steps succeed without touching anything; lookups see the target as
              // the steps so far would have left it
  };

  // A dry run over the real file system.
  RecordingFileOps() : RecordingFileOps(RealFileOps(), Steps::Planned) {}
  explicit RecordingFileOps(FileOps& target, Steps steps = Steps::Carried)
      : target_(&target), planned_(steps == Steps::Planned) {}

  // Steps are counted but not kept (a long dry run needs only what it planned to exist).
  void KeepNoSteps() { keepSteps_ = false; }

  const std::vector<FileStep>& steps() const { return steps_; }
  std::size_t CountOf(FileStepKind kind) const { return calls_[static_cast<std::size_t>(kind)]; }

  FileResult MakeDir(const fs::path& dir) override;
  FileResult CopyFile(const fs::path& from, const fs::path& to, bool replace) override;
  FileResult WriteSpliced(const fs::path& to, std::string_view prefix, const fs::path& from,
                          std::uint64_t skip) override;
  FileResult CopySpliced(const fs::path& from, const fs::path& to, std::string_view prefix,
                         std::uint64_t skip) override;
  FileResult WriteBuffer(const fs::path& to, std::string_view prefix, const fs::path& from,
                         std::uint64_t skip) override;
  FileResult LinkFile(const fs::path& from, const fs::path& to, bool replace) override;
  FileResult FlushFileSystem(const fs::path& entry) override;
  FileResult RemoveLeftovers(const fs::path& dir) override;
  FileResult Remove(const fs::path& file) override;
  FileResult Rename(const fs::path& from, const fs::path& to) override;
  FileResult MakeWritable(const fs::path& file) override;
  FileResult WriteFile(const fs::path& to, std::string_view bytes) override;
  FileResult WriteAt(const fs::path& file, std::uint64_t offset, std::string_view bytes) override;
  FileResult Flush(const fs::path& file) override;
  FileResult Truncate(const fs::path& file, std::uint64_t size) override;
  FileResult RemoveDir(const fs::path& dir) override;

  EntryFacts Look(const fs::path& entry, bool followLinks = true) override;
  std::optional<std::uintmax_t> FreeSpace(const fs::path& dir) override;
  bool CanWriteIn(const fs::path& dir) override;

 private:
  // Records the step; runs `act` unless this is a dry run.
  template <typename Act>
  FileResult step(FileStep record, Act act);
  // 0 when a dry run's step could be carried out, else the error the file system would give.
  int impossible(const FileStep& step);
  // A dry run's step succeeded: `entry` is as `facts` say from now on.
  void plan(const fs::path& entry, EntryFacts facts);
  // A new entry in the folder holding `entry`.
  EntryFacts newEntry(const fs::path& entry, fs::file_type type, std::uintmax_t size);
  // Plans `to` as made from `prefix` and the bytes of `from` after its first `skip`.
  void planSpliced(const fs::path& to, std::string_view prefix, const fs::path& from,
                   std::uint64_t skip);
  bool madeByPlan(const EntryFacts& facts) const;

  FileOps* target_;
  bool planned_;
  bool keepSteps_ = true;
  std::vector<FileStep> steps_;
  std::size_t stepCount_ = 0;
  std::array<std::size_t, static_cast<std::size_t>(FileStepKind::Truncate) + 1> calls_{};
  // A dry run's entries by their normal path: made, changed or gone (type not_found).
  std::unordered_map<std::string, EntryFacts> plannedEntries_;
  std::uint64_t nextInode_ = 0;  // planned entries are numbered down from the top
};

}  // namespace kvx
