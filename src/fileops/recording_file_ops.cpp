/*
 * Records each file step and, depending on the mode, either runs it on the target FileOps or only
 * simulates it. Every changing call goes through step, which counts it, then runs it or checks it
 * with impossible, and keeps a FileStep unless KeepNoSteps was called. In a dry run each
 * successful step then updates plannedEntries_ through plan. Look consults that map before the
 * target, so later steps and their checks see the file system as the earlier steps would have left
 * it.
 */
#include "fileops/recording_file_ops.h"

#include <algorithm>
#include <cerrno>

namespace kvx {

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
    case FileStepKind::RemoveDir:
      return "RemoveDir";
  }
  // Reached only for a value outside the enumerators, because every kind returns inside the
  // switch.
  return "?";
}

// Example: a CopyFile step with source "a/x" and path "b/x" gives "CopyFile a/x -> b/x"; a MakeDir
// of "b" gives "MakeDir b".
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

namespace {

// One spelling per entry: lexically normal, no final separator.
std::string KeyOf(const fs::path& entry) {
  // Example: "dir/./sub/" normalizes to "dir/sub/" and the loop trims it to "dir/sub". The size
  // check keeps a lone "/" intact.
  std::string key = entry.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

template <typename Act>
FileResult RecordingFileOps::step(FileStep record, Act act) {
  // Counting happens before anything else and does not depend on keepSteps_, so CountOf stays
  // right even when the steps themselves are not kept.
  ++stepCount_;
  ++calls_[static_cast<std::size_t>(record.kind)];
  FileResult result;
  // In a dry run `act` never runs: the result stays success unless impossible returns a nonzero
  // error number.
  if (!planned_)
    result = act(*target_);
  else if (const int error = impossible(record))
    result = FileResult::Failure(error);
  record.ok = static_cast<bool>(result);
  if (keepSteps_) steps_.push_back(std::move(record));
  return result;
}

// What the file system would refuse in any case: a file to read or change that is not there, a
// name to make that is taken. Rights and space are not foreseen.
int RecordingFileOps::impossible(const FileStep& step) {
  switch (step.kind) {
    case FileStepKind::MakeDir: {
      EntryFacts there = Look(step.path);
      // An existing folder is not an error, so MakeDir of a folder that is already there succeeds,
      // just as it does when the step is carried out.
      return !there.exists() || there.type == fs::file_type::directory ? 0 : EEXIST;
    }
    case FileStepKind::CopyFile:
    case FileStepKind::LinkFile:
      if (!IsFile(step.source)) return ENOENT;
      // When `replace` is false, anything already at the destination, a folder or a link included,
      // gives EEXIST.
      return step.replace || !AnythingAt(step.path) ? 0 : EEXIST;
    case FileStepKind::CopySpliced:
    case FileStepKind::WriteBuffer:
      if (!IsFile(step.source)) return ENOENT;
      // These kinds are recorded with replace false, so any existing destination is refused
      // whatever the caller wanted.
      return !AnythingAt(step.path) ? 0 : EEXIST;
    case FileStepKind::WriteSpliced:
      // WriteSpliced is recorded with replace true, so only its source is checked and an existing
      // destination is allowed.
      return IsFile(step.source) ? 0 : ENOENT;
    case FileStepKind::Rename:
      return AnythingAt(step.source) ? 0 : ENOENT;
    case FileStepKind::Remove:
      return AnythingAt(step.path) ? 0 : ENOENT;
    case FileStepKind::RemoveDir:
      return IsFolder(step.path) ? 0 : ENOENT;  // whether it is empty is not foreseen
    case FileStepKind::MakeWritable:
    case FileStepKind::WriteAt:
    case FileStepKind::Flush:
    case FileStepKind::Truncate:
      return Look(step.path).exists() ? 0 : ENOENT;
    case FileStepKind::FlushFileSystem:
    case FileStepKind::RemoveLeftovers:
    case FileStepKind::WriteFile:
      break;
  }
  return 0;
}

void RecordingFileOps::plan(const fs::path& entry, EntryFacts facts) {
  // A later plan for the same key replaces the earlier one; gone entries are stored as default
  // EntryFacts rather than erased.
  plannedEntries_[KeyOf(entry)] = facts;
}

EntryFacts RecordingFileOps::newEntry(const fs::path& entry, fs::file_type type,
                                      std::uintmax_t size) {
  EntryFacts facts;
  facts.type = type;
  facts.size = size;
  // Takes its device from the parent folder, whether real or planned, so the new entry appears to
  // sit on that folder's volume.
  facts.device = Look(entry.parent_path()).device;
  // Counts down from the top: the first entry gets ~0 (all bits set), the next ~1, and so on.
  // madeByPlan relies on this numbering.
  facts.inode = ~nextInode_++;
  return facts;
}

void RecordingFileOps::planSpliced(const fs::path& to, std::string_view prefix,
                                   const fs::path& from, std::uint64_t skip) {
  std::uintmax_t size = Look(from).size;
  // Example: prefix of 10 bytes, source of 100 bytes, skip 30 gives 10 + 100 − 30 = 80. With skip
  // 200, min caps it at 100, giving 10.
  plan(to, newEntry(to, fs::file_type::regular, prefix.size() + size - std::min(size, skip)));
}

bool RecordingFileOps::madeByPlan(const EntryFacts& facts) const {
  // After three planned entries, nextInode_ is 3 and the inodes are ~0, ~1 and ~2. An inode of at
  // least ~2 was made by the plan; with nextInode_ 0 nothing was.
  return nextInode_ > 0 && facts.inode >= ~(nextInode_ - 1);
}

EntryFacts RecordingFileOps::Look(const fs::path& entry, bool followLinks) {
  // When steps are carried out, or nothing has been planned yet, lookups go straight to the
  // target.
  if (planned_ && !plannedEntries_.empty()) {
    std::string key = KeyOf(entry);
    if (auto it = plannedEntries_.find(key); it != plannedEntries_.end()) return it->second;
    // Nothing is below a folder that is gone or that the plan made.
    for (fs::path up = fs::path(key).parent_path(); !up.empty(); up = up.parent_path()) {
      auto it = plannedEntries_.find(up.string());
      if (it != plannedEntries_.end() && (!it->second.exists() || madeByPlan(it->second)))
        return {};
      // The parent of a root path is the root itself, so without this check the loop would never
      // end.
      if (up == up.root_path()) break;
    }
  }
  // Only this fallback passes followLinks on; planned entries are returned the same way whatever
  // its value.
  return target_->Look(entry, followLinks);
}

std::optional<std::uintmax_t> RecordingFileOps::FreeSpace(const fs::path& dir) {
  // Free space is read from the target as it is now, not reduced by what a dry run has planned to
  // write.
  return target_->FreeSpace(dir);
}

bool RecordingFileOps::CanWriteIn(const fs::path& dir) { return target_->CanWriteIn(dir); }

FileResult RecordingFileOps::MakeDir(const fs::path& dir) {
  FileResult result =
      step({FileStepKind::MakeDir, dir, {}}, [&](FileOps& ops) { return ops.MakeDir(dir); });
  // Plans a new folder only when none is seen there, so an existing folder keeps its real facts,
  // including its inode.
  if (result && planned_ && !IsFolder(dir)) plan(dir, newEntry(dir, fs::file_type::directory, 0));
  return result;
}

FileResult RecordingFileOps::CopyFile(const fs::path& from, const fs::path& to, bool replace) {
  FileResult result = step({FileStepKind::CopyFile, to, from, replace},
                           [&](FileOps& ops) { return ops.CopyFile(from, to, replace); });
  // The size comes from Look, so a dry run that copies a file it planned earlier uses the planned
  // size.
  if (result && planned_) plan(to, newEntry(to, fs::file_type::regular, Look(from).size));
  return result;
}

FileResult RecordingFileOps::WriteSpliced(const fs::path& to, std::string_view prefix,
                                          const fs::path& from, std::uint64_t skip) {
  FileResult result = step({FileStepKind::WriteSpliced, to, from, true},
                           [&](FileOps& ops) { return ops.WriteSpliced(to, prefix, from, skip); });
  if (result && planned_) planSpliced(to, prefix, from, skip);
  return result;
}

FileResult RecordingFileOps::CopySpliced(const fs::path& from, const fs::path& to,
                                         std::string_view prefix, std::uint64_t skip) {
  FileResult result = step({FileStepKind::CopySpliced, to, from, false},
                           [&](FileOps& ops) { return ops.CopySpliced(from, to, prefix, skip); });
  if (result && planned_) planSpliced(to, prefix, from, skip);
  return result;
}

FileResult RecordingFileOps::WriteBuffer(const fs::path& to, std::string_view prefix,
                                         const fs::path& from, std::uint64_t skip) {
  FileResult result = step({FileStepKind::WriteBuffer, to, from, false},
                           [&](FileOps& ops) { return ops.WriteBuffer(to, prefix, from, skip); });
  if (result && planned_) planSpliced(to, prefix, from, skip);
  return result;
}

FileResult RecordingFileOps::LinkFile(const fs::path& from, const fs::path& to, bool replace) {
  FileResult result = step({FileStepKind::LinkFile, to, from, replace},
                           [&](FileOps& ops) { return ops.LinkFile(from, to, replace); });
  // The destination gets the source's facts unchanged, inode included, so both names appear to be
  // the same file.
  if (result && planned_) plan(to, Look(from));
  return result;
}
FileResult RecordingFileOps::FlushFileSystem(const fs::path& entry) {
  return step({FileStepKind::FlushFileSystem, entry, {}},
              [&](FileOps& ops) { return ops.FlushFileSystem(entry); });
}

FileResult RecordingFileOps::RemoveLeftovers(const fs::path& dir) {
  return step({FileStepKind::RemoveLeftovers, dir, {}},
              [&](FileOps& ops) { return ops.RemoveLeftovers(dir); });
}

FileResult RecordingFileOps::Remove(const fs::path& file) {
  FileResult result =
      step({FileStepKind::Remove, file, {}}, [&](FileOps& ops) { return ops.Remove(file); });
  // Default EntryFacts mark the entry as gone, which also hides anything below it from Look.
  if (result && planned_) plan(file, {});
  return result;
}

FileResult RecordingFileOps::Rename(const fs::path& from, const fs::path& to) {
  FileResult result = step({FileStepKind::Rename, to, from, true},
                           [&](FileOps& ops) { return ops.Rename(from, to); });
  if (result && planned_) {
    // The destination must be planned before the source is marked gone; in the reverse order
    // Look(from) would return empty facts.
    plan(to, Look(from));
    plan(from, {});
  }
  return result;
}

FileResult RecordingFileOps::MakeWritable(const fs::path& file) {
  return step({FileStepKind::MakeWritable, file, {}},
              [&](FileOps& ops) { return ops.MakeWritable(file); });
}

FileResult RecordingFileOps::WriteFile(const fs::path& to, std::string_view bytes) {
  FileResult result = step({FileStepKind::WriteFile, to, {}, true},
                           [&](FileOps& ops) { return ops.WriteFile(to, bytes); });
  // impossible never refuses WriteFile, so in a dry run this always plans a fresh regular file of
  // bytes.size() bytes.
  if (result && planned_) plan(to, newEntry(to, fs::file_type::regular, bytes.size()));
  return result;
}

FileResult RecordingFileOps::WriteAt(const fs::path& file, std::uint64_t offset,
                                     std::string_view bytes) {
  FileResult result = step({FileStepKind::WriteAt, file, {}},
                           [&](FileOps& ops) { return ops.WriteAt(file, offset, bytes); });
  if (result && planned_) {
    EntryFacts facts = Look(file);
    // Writing past the end grows the file; writing inside it does not. Size 100 with offset 90 and
    // 20 bytes gives 110; offset 10 keeps 100.
    facts.size = std::max<std::uintmax_t>(facts.size, offset + bytes.size());
    plan(file, facts);
  }
  return result;
}

FileResult RecordingFileOps::Flush(const fs::path& file) {
  return step({FileStepKind::Flush, file, {}}, [&](FileOps& ops) { return ops.Flush(file); });
}

FileResult RecordingFileOps::Truncate(const fs::path& file, std::uint64_t size) {
  FileResult result = step({FileStepKind::Truncate, file, {}},
                           [&](FileOps& ops) { return ops.Truncate(file, size); });
  if (result && planned_) {
    EntryFacts facts = Look(file);
    // Sets the size whether it shrinks or grows the file, just as a real truncation does.
    facts.size = size;
    plan(file, facts);
  }
  return result;
}

FileResult RecordingFileOps::RemoveDir(const fs::path& dir) {
  FileResult result =
      step({FileStepKind::RemoveDir, dir, {}}, [&](FileOps& ops) { return ops.RemoveDir(dir); });
  if (result && planned_) plan(dir, {});
  return result;
}

}  // namespace kvx
