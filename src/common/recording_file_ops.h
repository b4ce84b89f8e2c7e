#pragma once
// A FileOps that records every step a run takes, and either carries it out through another FileOps
// or only records it (a dry run). Tests can make chosen steps fail to see how a run copes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/file_ops.h"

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
  Truncate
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
  // A dry run: steps are recorded and succeed, nothing is touched.
  RecordingFileOps() = default;
  // Steps are recorded and carried out through `target`.
  explicit RecordingFileOps(FileOps& target) : target_(&target) {}

  // Step `k` (counting every step from 1) fails without being carried out.
  void FailStep(std::size_t k) { failSteps_.insert(k); }
  // The `k`-th call of `kind` (counting from 1) fails without being carried out.
  void FailCall(FileStepKind kind, std::size_t k) { failCalls_.insert({kind, k}); }
  // Every call of `kind` fails.
  void FailEvery(FileStepKind kind) { failKinds_.insert(kind); }

  const std::vector<FileStep>& steps() const { return steps_; }
  std::size_t CountOf(FileStepKind kind) const;

  bool MakeDir(const fs::path& dir) override;
  bool CopyFile(const fs::path& from, const fs::path& to, bool replace) override;
  bool WriteSpliced(const fs::path& to, std::string_view prefix, const fs::path& from,
                    std::uint64_t skip) override;
  bool CopySpliced(const fs::path& from, const fs::path& to, std::string_view prefix,
                   std::uint64_t skip) override;
  bool WriteBuffer(const fs::path& to, std::string_view prefix, const fs::path& from,
                   std::uint64_t skip) override;
  bool LinkFile(const fs::path& from, const fs::path& to, bool replace) override;
  bool FlushFileSystem(const fs::path& entry) override;
  bool RemoveLeftovers(const fs::path& dir) override;
  bool Remove(const fs::path& file) override;
  bool Rename(const fs::path& from, const fs::path& to) override;
  bool MakeWritable(const fs::path& file) override;
  bool WriteFile(const fs::path& to, std::string_view bytes) override;
  bool WriteAt(const fs::path& file, std::uint64_t offset, std::string_view bytes) override;
  bool Flush(const fs::path& file) override;
  bool Truncate(const fs::path& file, std::uint64_t size) override;

 private:
  // Records the step; runs `act` unless the step is to fail or this is a dry run.
  template <typename Act>
  bool step(FileStep record, Act act);

  FileOps* target_ = nullptr;
  std::vector<FileStep> steps_;
  std::set<std::size_t> failSteps_;
  std::set<std::pair<FileStepKind, std::size_t>> failCalls_;
  std::set<FileStepKind> failKinds_;
};

}  // namespace kvx
