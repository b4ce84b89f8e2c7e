#include "tags/tag_rewrite_batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace kvx {

TagRewriteBatch::~TagRewriteBatch() {
  for (const Entry& e : entries_)
    if (!e.buffer.empty()) ops_.Remove(e.buffer);
}

void TagRewriteBatch::Add(const fs::path& file, const TagPlanner& plan, Outcome outcome) {
  struct stat st {};
  const bool exists = ::stat(file.c_str(), &st) == 0;
  // A second rewrite of a waiting file must start from the first one's result.
  if (exists && waiting_.contains({st.st_dev, st.st_ino})) Commit();
  if (entries_.empty()) firstAdded_ = std::chrono::steady_clock::now();
  entries_.push_back(Entry{file, {}, std::move(outcome)});
  if (exists) Write(entries_.back(), st, plan);
  if (entries_.size() >= limits_.files || bytes_ >= limits_.bytes ||
      std::chrono::steady_clock::now() - firstAdded_ >= limits_.age)
    Commit();
}

void TagRewriteBatch::Write(Entry& e, const struct stat& st, const TagPlanner& plan) {
  const std::optional<PlannedTag> tag = plan(e.file);
  if (!tag || !ops_.MakeWritable(e.file)) return;
  fs::path buffer = e.file;
  buffer += "~";
  // A leftover of an earlier failure or a killed run.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(buffer, ec)) && !ops_.Remove(buffer)) return;
  // The file itself stays untouched until its buffer, flushed, replaces it whole.
  if (!ops_.WriteBuffer(buffer, tag->bytes, e.file, tag->replaces)) return;
  e.buffer = std::move(buffer);
  waiting_.insert({st.st_dev, st.st_ino});
  auto fileSystem = std::find_if(fileSystems_.begin(), fileSystems_.end(),
                                 [&](const FileSystem& f) { return f.dev == st.st_dev; });
  if (fileSystem == fileSystems_.end()) {
    const fs::path folder = e.file.parent_path();
    fileSystem = fileSystems_.insert(
        fileSystems_.end(), {st.st_dev, folder.empty() ? fs::path(".") : folder, e.buffer});
  }
  ++fileSystem->buffers;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  bytes_ += tag->bytes.size() + size - std::min(tag->replaces, size);
}

void TagRewriteBatch::Commit() {
  bool flushed = true;
  // A whole file system costs about as much as one file, unless much else waits to be written.
  for (const FileSystem& f : fileSystems_)
    if (!(f.buffers == 1 ? ops_.Flush(f.buffer) : ops_.FlushFileSystem(f.folder))) {
      flushed = false;
      break;
    }
  if (flushed && beforeRenames_ && !entries_.empty()) flushed = beforeRenames_();
  // Taken out first: an outcome may add to the batch again.
  std::vector<Entry> entries = std::move(entries_);
  entries_.clear();
  waiting_.clear();
  fileSystems_.clear();
  bytes_ = 0;
  for (Entry& e : entries) {
    const bool written = !e.buffer.empty();
    const bool rewritten = written && flushed && ops_.RenameOver(e.buffer, e.file, releaser_);
    if (written && !rewritten) ops_.Remove(e.buffer);
    e.outcome(rewritten);
  }
}

bool TagRewriteBatch::RewriteOne(const fs::path& file, const TagPlanner& plan, FileOps& ops) {
  bool rewritten = false;
  TagRewriteBatch batch(ops);
  batch.Add(file, plan, [&](bool ok) { rewritten = ok; });
  batch.Commit();
  return rewritten;
}

}  // namespace kvx
