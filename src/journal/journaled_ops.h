#pragma once
// The file operations of a journalled run: each folder the run makes is written to the journal
// first, once a journal is attached. Every other operation passes through unchanged; the steps that
// replace or delete files are journalled where their meaning is known.

#include "fileops/file_ops.h"
#include "journal/run_journal.h"

namespace kvx {

class JournaledOps final : public FileOps {
 public:
  explicit JournaledOps(FileOps& inner) : inner_(inner) {}
  // The journal starts with the run's first change, after the checks that may stop it.
  void Attach(RunJournal* journal) { journal_ = journal; }

  bool MakeDir(const fs::path& dir) override;
  bool CopyFile(const fs::path& from, const fs::path& to, bool replace) override {
    return inner_.CopyFile(from, to, replace);
  }
  bool WriteSpliced(const fs::path& to, std::string_view prefix, const fs::path& from,
                    std::uint64_t skip) override {
    return inner_.WriteSpliced(to, prefix, from, skip);
  }
  bool CopySpliced(const fs::path& from, const fs::path& to, std::string_view prefix,
                   std::uint64_t skip) override {
    return inner_.CopySpliced(from, to, prefix, skip);
  }
  bool WriteBuffer(const fs::path& to, std::string_view prefix, const fs::path& from,
                   std::uint64_t skip) override {
    return inner_.WriteBuffer(to, prefix, from, skip);
  }
  bool LinkFile(const fs::path& from, const fs::path& to, bool replace) override {
    return inner_.LinkFile(from, to, replace);
  }
  bool FlushFileSystem(const fs::path& entry) override { return inner_.FlushFileSystem(entry); }
  bool RemoveLeftovers(const fs::path& dir) override { return inner_.RemoveLeftovers(dir); }
  bool Remove(const fs::path& file) override { return inner_.Remove(file); }
  bool Rename(const fs::path& from, const fs::path& to) override { return inner_.Rename(from, to); }
  bool RenameOver(const fs::path& from, const fs::path& to, FileReleaser& releaser) override {
    return inner_.RenameOver(from, to, releaser);
  }
  bool MakeWritable(const fs::path& file) override { return inner_.MakeWritable(file); }
  bool WriteFile(const fs::path& to, std::string_view bytes) override {
    return inner_.WriteFile(to, bytes);
  }
  bool WriteAt(const fs::path& file, std::uint64_t offset, std::string_view bytes) override {
    return inner_.WriteAt(file, offset, bytes);
  }
  bool Flush(const fs::path& file) override { return inner_.Flush(file); }
  bool Truncate(const fs::path& file, std::uint64_t size) override {
    return inner_.Truncate(file, size);
  }
  bool RemoveDir(const fs::path& dir) override { return inner_.RemoveDir(dir); }
  EntryFacts Look(const fs::path& entry, bool followLinks) override {
    return inner_.Look(entry, followLinks);
  }
  std::optional<std::uintmax_t> FreeSpace(const fs::path& dir) override {
    return inner_.FreeSpace(dir);
  }
  bool CanWriteIn(const fs::path& dir) override { return inner_.CanWriteIn(dir); }

 private:
  FileOps& inner_;
  RunJournal* journal_ = nullptr;
};

}  // namespace kvx
