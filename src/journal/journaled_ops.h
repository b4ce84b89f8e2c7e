#pragma once
// The file operations of a journalled run: each folder the run makes is written to the journal
// first, once a journal is attached. Every other operation passes through unchanged; the steps that
// replace or delete files are journalled where their meaning is known.

#include "fileops/forwarding_file_ops.h"
#include "journal/run_journal.h"

namespace kvx {

class JournaledOps final : public ForwardingFileOps {
 public:
  explicit JournaledOps(FileOps& inner) : ForwardingFileOps(inner) {}
  // The journal starts with the run's first change, after the checks that may stop it.
  void Attach(RunJournal* journal) { journal_ = journal; }

  FileResult MakeDir(const fs::path& dir) override;

 private:
  RunJournal* journal_ = nullptr;
};

}  // namespace kvx
