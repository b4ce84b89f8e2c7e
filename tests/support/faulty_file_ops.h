/*
 * Every overridden change goes through `Fault`. `Fault` numbers the step among all changes and
 * among calls of its kind, then checks the three fault tables, and fails on the first match
 * without calling the inner ops. The counters only grow and are never reset, so faults are set up
 * before the run they target. `FreeSpace` and `CanWriteIn` are queries: they are not counted and
 * cannot be failed, only answered from the stated free space and the denied folders.
 */
#pragma once
// A FileOps for tests that wraps another and makes chosen steps fail with a chosen system error,
// and states the free space and the folders that cannot be written, to see how a run copes.

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "fileops/forwarding_file_ops.h"
#include "fileops/recording_file_ops.h"

namespace kvx::test {

class FaultyFileOps : public ForwardingFileOps {
 public:
  // With no argument it wraps the real file operations, so unfailed steps really happen on disk.
  explicit FaultyFileOps(FileOps& inner = RealFileOps()) : ForwardingFileOps(inner) {}

  // Step `k` (counting every change from 1) fails with `error` without being carried out.
  void FailStep(std::size_t k, int error = EIO) { failSteps_[k] = error; }
  // The `k`-th call of `kind` (counting from 1) fails with `error`.
  void FailCall(FileStepKind kind, std::size_t k, int error = EIO) {
    failCalls_[{kind, k}] = error;
  }
  // Every call of `kind` fails with `error`.
  void FailEvery(FileStepKind kind, int error = EIO) { failKinds_[kind] = error; }
  // What FreeSpace answers for every folder.
  void SetFreeSpace(std::optional<std::uintmax_t> bytes) { freeSpace_ = bytes; }
  // CanWriteIn answers false for `dir`.
  void DenyWriting(const std::filesystem::path& dir) { denied_.insert(Key(dir)); }

  FileResult MakeDir(const fs::path& dir) override {
    return Fault(FileStepKind::MakeDir, [&] { return ForwardingFileOps::MakeDir(dir); });
  }
  FileResult CopyFile(const fs::path& from, const fs::path& to, bool replace) override {
    return Fault(FileStepKind::CopyFile,
                 [&] { return ForwardingFileOps::CopyFile(from, to, replace); });
  }
  FileResult WriteSpliced(const fs::path& to, std::string_view prefix, const fs::path& from,
                          std::uint64_t skip) override {
    return Fault(FileStepKind::WriteSpliced,
                 [&] { return ForwardingFileOps::WriteSpliced(to, prefix, from, skip); });
  }
  FileResult CopySpliced(const fs::path& from, const fs::path& to, std::string_view prefix,
                         std::uint64_t skip) override {
    return Fault(FileStepKind::CopySpliced,
                 [&] { return ForwardingFileOps::CopySpliced(from, to, prefix, skip); });
  }
  FileResult WriteBuffer(const fs::path& to, std::string_view prefix, const fs::path& from,
                         std::uint64_t skip) override {
    return Fault(FileStepKind::WriteBuffer,
                 [&] { return ForwardingFileOps::WriteBuffer(to, prefix, from, skip); });
  }
  FileResult LinkFile(const fs::path& from, const fs::path& to, bool replace) override {
    return Fault(FileStepKind::LinkFile,
                 [&] { return ForwardingFileOps::LinkFile(from, to, replace); });
  }
  FileResult FlushFileSystem(const fs::path& entry) override {
    return Fault(FileStepKind::FlushFileSystem,
                 [&] { return ForwardingFileOps::FlushFileSystem(entry); });
  }
  FileResult RemoveLeftovers(const fs::path& dir) override {
    return Fault(FileStepKind::RemoveLeftovers,
                 [&] { return ForwardingFileOps::RemoveLeftovers(dir); });
  }
  FileResult Remove(const fs::path& file) override {
    return Fault(FileStepKind::Remove, [&] { return ForwardingFileOps::Remove(file); });
  }
  FileResult Rename(const fs::path& from, const fs::path& to) override {
    return Fault(FileStepKind::Rename, [&] { return ForwardingFileOps::Rename(from, to); });
  }
  // Counted as a Rename, as the recorder counts it.
  FileResult RenameOver(const fs::path& from, const fs::path& to, FileReleaser& releaser) override {
    return Fault(FileStepKind::Rename,
                 [&] { return ForwardingFileOps::RenameOver(from, to, releaser); });
  }
  FileResult MakeWritable(const fs::path& file) override {
    return Fault(FileStepKind::MakeWritable, [&] { return ForwardingFileOps::MakeWritable(file); });
  }
  FileResult WriteFile(const fs::path& to, std::string_view bytes) override {
    return Fault(FileStepKind::WriteFile, [&] { return ForwardingFileOps::WriteFile(to, bytes); });
  }
  FileResult WriteAt(const fs::path& file, std::uint64_t offset, std::string_view bytes) override {
    return Fault(FileStepKind::WriteAt,
                 [&] { return ForwardingFileOps::WriteAt(file, offset, bytes); });
  }
  FileResult Flush(const fs::path& file) override {
    return Fault(FileStepKind::Flush, [&] { return ForwardingFileOps::Flush(file); });
  }
  FileResult Truncate(const fs::path& file, std::uint64_t size) override {
    return Fault(FileStepKind::Truncate, [&] { return ForwardingFileOps::Truncate(file, size); });
  }
  FileResult RemoveDir(const fs::path& dir) override {
    return Fault(FileStepKind::RemoveDir, [&] { return ForwardingFileOps::RemoveDir(dir); });
  }
  // One stated value answers for every folder. Without one, the inner ops are asked.
  std::optional<std::uintmax_t> FreeSpace(const fs::path& dir) override {
    return freeSpace_ ? freeSpace_ : ForwardingFileOps::FreeSpace(dir);
  }
  bool CanWriteIn(const fs::path& dir) override {
    // The denial matches only the exact folder after normalising, not its subfolders. A folder
    // that is not denied can still be refused by the inner ops.
    return !denied_.contains(Key(dir)) && ForwardingFileOps::CanWriteIn(dir);
  }

 private:
  // One spelling per folder: lexically normal, no final separator.
  static std::filesystem::path Key(const std::filesystem::path& dir) {
    std::filesystem::path key = dir.lexically_normal();
    // "a/b/" normalises to a path with an empty filename, so its parent "a/b" is used instead. A
    // root such as "/" is kept as it is.
    return key.has_filename() || key == key.root_path() ? key : key.parent_path();
  }
  // Counts the step; fails it when chosen, else carries it out with `act`.
  template <typename Act>
  FileResult Fault(FileStepKind kind, Act act) {
    // Both counters go up before any fault is checked, so a failed step still uses its number.
    // `FailStep(3)` means the third change attempted, whatever happened to the first two.
    const std::size_t number = ++steps_;
    const std::size_t call = ++calls_[kind];
    // Step number wins over the k-th call of a kind, which wins over every call of a kind. This
    // only decides which error code a step fails with.
    if (auto it = failSteps_.find(number); it != failSteps_.end())
      return FileResult::Failure(it->second);
    if (auto it = failCalls_.find({kind, call}); it != failCalls_.end())
      return FileResult::Failure(it->second);
    if (auto it = failKinds_.find(kind); it != failKinds_.end())
      return FileResult::Failure(it->second);
    return act();
  }

  std::size_t steps_ = 0;
  // How many calls each kind has had, for matching `failCalls_`.
  std::map<FileStepKind, std::size_t> calls_;
  std::map<std::size_t, int> failSteps_;
  // Keyed by kind and the call's number within that kind.
  std::map<std::pair<FileStepKind, std::size_t>, int> failCalls_;
  std::map<FileStepKind, int> failKinds_;
  std::optional<std::uintmax_t> freeSpace_;
  std::set<std::filesystem::path> denied_;
};

}  // namespace kvx::test
