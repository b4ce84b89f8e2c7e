/*
 * Passes each FileOps call it overrides unchanged to the inner FileOps given at construction, and
 * returns that call's result as is. A subclass overrides only the calls it means to alter, and
 * reaches the wrapped object through inner() to continue past its change. The wrapper holds a
 * plain pointer and owns nothing, so the inner object must outlive it. Calls pass through one
 * after another, with no state of its own kept between them.
 */
#pragma once
// The base of a FileOps that wraps another: every call passes through to the inner one, so that a
// wrapper overrides only the calls it changes.

#include "fileops/file_ops.h"

namespace kvx {

class ForwardingFileOps : public FileOps {
 public:
  // Keeps the address only: the caller keeps ownership, and the inner FileOps must stay alive for
  // as long as this wrapper is used.
  explicit ForwardingFileOps(FileOps& inner) : inner_(&inner) {}

  FileResult MakeDir(const fs::path& dir) override { return inner_->MakeDir(dir); }
  FileResult CopyFile(const fs::path& from, const fs::path& to, bool replace) override {
    return inner_->CopyFile(from, to, replace);
  }
  FileResult WriteSpliced(const fs::path& to, std::string_view prefix, const fs::path& from,
                          std::uint64_t skip) override {
    return inner_->WriteSpliced(to, prefix, from, skip);
  }
  FileResult CopySpliced(const fs::path& from, const fs::path& to, std::string_view prefix,
                         std::uint64_t skip) override {
    return inner_->CopySpliced(from, to, prefix, skip);
  }
  FileResult WriteBuffer(const fs::path& to, std::string_view prefix, const fs::path& from,
                         std::uint64_t skip) override {
    return inner_->WriteBuffer(to, prefix, from, skip);
  }
  FileResult LinkFile(const fs::path& from, const fs::path& to, bool replace) override {
    return inner_->LinkFile(from, to, replace);
  }
  FileResult FlushFileSystem(const fs::path& entry) override {
    return inner_->FlushFileSystem(entry);
  }
  FileResult RemoveLeftovers(const fs::path& dir) override { return inner_->RemoveLeftovers(dir); }
  FileResult Remove(const fs::path& file) override { return inner_->Remove(file); }
  FileResult Rename(const fs::path& from, const fs::path& to) override {
    return inner_->Rename(from, to);
  }
  FileResult RenameOver(const fs::path& from, const fs::path& to, FileReleaser& releaser) override {
    return inner_->RenameOver(from, to, releaser);
  }
  FileResult MakeWritable(const fs::path& file) override { return inner_->MakeWritable(file); }
  FileResult WriteFile(const fs::path& to, std::string_view bytes) override {
    return inner_->WriteFile(to, bytes);
  }
  FileResult WriteAt(const fs::path& file, std::uint64_t offset, std::string_view bytes) override {
    return inner_->WriteAt(file, offset, bytes);
  }
  FileResult Flush(const fs::path& file) override { return inner_->Flush(file); }
  FileResult Truncate(const fs::path& file, std::uint64_t size) override {
    return inner_->Truncate(file, size);
  }
  FileResult RemoveDir(const fs::path& dir) override { return inner_->RemoveDir(dir); }
  // Default arguments are chosen by the static type at the call site. A call made through a
  // FileOps& uses the base class's default for followLinks, not the one written here.
  EntryFacts Look(const fs::path& entry, bool followLinks = true) override {
    return inner_->Look(entry, followLinks);
  }
  std::optional<std::uintmax_t> FreeSpace(const fs::path& dir) override {
    return inner_->FreeSpace(dir);
  }
  bool CanWriteIn(const fs::path& dir) override { return inner_->CanWriteIn(dir); }

 protected:
  // Lets a subclass forward the parts of a call it leaves unchanged, for example by running its
  // own check and then calling inner().CopyFile(...).
  FileOps& inner() { return *inner_; }

 private:
  FileOps* inner_;
};

}  // namespace kvx
