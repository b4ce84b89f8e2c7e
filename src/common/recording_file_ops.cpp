/*
 * Each FileOps call is turned into a FileStep and passed through step. That method numbers the
 * step, checks the three fail sets, forwards the call to the target unless the step fails or there
 * is no target, and appends the record with its outcome. A record's path is the entry made or
 * changed and its source the entry read from, so DescribeFileStep can print lines such as
 * "CopyFile a -> b". Tests read steps() and CountOf after a run.
 */
#include "common/recording_file_ops.h"

#include <algorithm>

namespace kvx {

// Every enumerator has a case, so "?" is reached only by a value outside the enum.
const char* FileStepKindName(FileStepKind kind) {
  switch (kind) {
    case FileStepKind::MakeDir:
      return "MakeDir";
    case FileStepKind::CopyFile:
      return "CopyFile";
    case FileStepKind::WriteSpliced:
      return "WriteSpliced";
    case FileStepKind::CopySpliced:
      return "CopySpliced";
    case FileStepKind::WriteBuffer:
      return "WriteBuffer";
    case FileStepKind::LinkFile:
      return "LinkFile";
    case FileStepKind::FlushFileSystem:
      return "FlushFileSystem";
    case FileStepKind::RemoveLeftovers:
      return "RemoveLeftovers";
    case FileStepKind::Remove:
      return "Remove";
    case FileStepKind::Rename:
      return "Rename";
    case FileStepKind::MakeWritable:
      return "MakeWritable";
    case FileStepKind::WriteFile:
      return "WriteFile";
    case FileStepKind::WriteAt:
      return "WriteAt";
    case FileStepKind::Flush:
      return "Flush";
    case FileStepKind::Truncate:
      return "Truncate";
  }
  return "?";
}

// A CopyFile from a to b prints "CopyFile a -> b"; a Remove of c prints "Remove c".
std::string DescribeFileStep(const FileStep& step) {
  std::string out = FileStepKindName(step.kind);
  if (!step.source.empty()) {
    out += ' ';
    out += step.source.string();
    out += " ->";
  }
  out += ' ';
  out += step.path.string();
  return out;
}

// Scans every recorded step, failed ones included, so each new step costs time linear in the steps
// so far.
std::size_t RecordingFileOps::CountOf(FileStepKind kind) const {
  return static_cast<std::size_t>(std::count_if(
      steps_.begin(), steps_.end(), [kind](const FileStep& s) { return s.kind == kind; }));
}

template <typename Act>
bool RecordingFileOps::step(FileStep record, Act act) {
  // Both counters are taken before the record is appended: a run's first step is number 1, and a
  // third MakeDir is MakeDir call 3 even when earlier ones failed.
  std::size_t number = steps_.size() + 1;
  std::size_t call = CountOf(record.kind) + 1;
  bool fail = failSteps_.contains(number) || failCalls_.contains({record.kind, call}) ||
              failKinds_.contains(record.kind);
  // A failing step never reaches the target; a dry run (null target) reports success for each step
  // not set to fail.
  record.ok = !fail && (target_ == nullptr || act(*target_));
  // The record is kept whatever the outcome, so a failed step still counts toward later step and
  // call numbers.
  steps_.push_back(std::move(record));
  return steps_.back().ok;
}

bool RecordingFileOps::MakeDir(const fs::path& dir) {
  // Steps without a source leave it empty, so DescribeFileStep prints no arrow, and replace keeps
  // its default false.
  return step({FileStepKind::MakeDir, dir, {}}, [&](FileOps& ops) { return ops.MakeDir(dir); });
}

bool RecordingFileOps::CopyFile(const fs::path& from, const fs::path& to, bool replace) {
  // Recorded with path `to` and source `from`, the reverse of the argument order, so the path is
  // the entry written.
  return step({FileStepKind::CopyFile, to, from, replace},
              [&](FileOps& ops) { return ops.CopyFile(from, to, replace); });
}

bool RecordingFileOps::WriteSpliced(const fs::path& to, std::string_view prefix,
                                    const fs::path& from, std::uint64_t skip) {
  // WriteSpliced records replace as true, while CopySpliced and WriteBuffer record false; prefix
  // and skip are not recorded.
  return step({FileStepKind::WriteSpliced, to, from, true},
              [&](FileOps& ops) { return ops.WriteSpliced(to, prefix, from, skip); });
}

bool RecordingFileOps::CopySpliced(const fs::path& from, const fs::path& to,
                                   std::string_view prefix, std::uint64_t skip) {
  return step({FileStepKind::CopySpliced, to, from, false},
              [&](FileOps& ops) { return ops.CopySpliced(from, to, prefix, skip); });
}

bool RecordingFileOps::WriteBuffer(const fs::path& to, std::string_view prefix,
                                   const fs::path& from, std::uint64_t skip) {
  return step({FileStepKind::WriteBuffer, to, from, false},
              [&](FileOps& ops) { return ops.WriteBuffer(to, prefix, from, skip); });
}

bool RecordingFileOps::LinkFile(const fs::path& from, const fs::path& to, bool replace) {
  return step({FileStepKind::LinkFile, to, from, replace},
              [&](FileOps& ops) { return ops.LinkFile(from, to, replace); });
}

bool RecordingFileOps::FlushFileSystem(const fs::path& entry) {
  return step({FileStepKind::FlushFileSystem, entry, {}},
              [&](FileOps& ops) { return ops.FlushFileSystem(entry); });
}

bool RecordingFileOps::RemoveLeftovers(const fs::path& dir) {
  return step({FileStepKind::RemoveLeftovers, dir, {}},
              [&](FileOps& ops) { return ops.RemoveLeftovers(dir); });
}

bool RecordingFileOps::Remove(const fs::path& file) {
  return step({FileStepKind::Remove, file, {}}, [&](FileOps& ops) { return ops.Remove(file); });
}

bool RecordingFileOps::Rename(const fs::path& from, const fs::path& to) {
  return step({FileStepKind::Rename, to, from, true},
              [&](FileOps& ops) { return ops.Rename(from, to); });
}

bool RecordingFileOps::MakeWritable(const fs::path& file) {
  return step({FileStepKind::MakeWritable, file, {}},
              [&](FileOps& ops) { return ops.MakeWritable(file); });
}

bool RecordingFileOps::WriteFile(const fs::path& to, std::string_view bytes) {
  // WriteFile records replace as true; the bytes themselves are not kept.
  return step({FileStepKind::WriteFile, to, {}, true},
              [&](FileOps& ops) { return ops.WriteFile(to, bytes); });
}

bool RecordingFileOps::WriteAt(const fs::path& file, std::uint64_t offset, std::string_view bytes) {
  // WriteAt, Flush and Truncate record only the file; the offset, size and bytes stay out of the
  // record.
  return step({FileStepKind::WriteAt, file, {}},
              [&](FileOps& ops) { return ops.WriteAt(file, offset, bytes); });
}

bool RecordingFileOps::Flush(const fs::path& file) {
  return step({FileStepKind::Flush, file, {}}, [&](FileOps& ops) { return ops.Flush(file); });
}

bool RecordingFileOps::Truncate(const fs::path& file, std::uint64_t size) {
  return step({FileStepKind::Truncate, file, {}},
              [&](FileOps& ops) { return ops.Truncate(file, size); });
}

}  // namespace kvx
