#include "tags/tag_rewrite_batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace kvx {

TagRewriteBatch::FileFacts TagRewriteBatch::FileFacts::Of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool TagRewriteBatch::FileFacts::Same(const FileFacts& other, bool withCtime) const {
  auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return dev == other.dev && ino == other.ino && size == other.size && same(mtime, other.mtime) &&
         (!withCtime || same(ctime, other.ctime));
}

std::optional<TagRewriteBatch::FileFacts> TagRewriteBatch::FactsOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileFacts::Of(st);
}

TagRewriteBatch::~TagRewriteBatch() {
  for (const Entry& e : entries_)
    if (!e.buffer.empty()) ops_.Remove(e.buffer);
}

void TagRewriteBatch::Add(const fs::path& file, const TagPlanner& plan, Outcome outcome) {
  struct stat st {};
  bool exists = ::stat(file.c_str(), &st) == 0;
  // A second rewrite of a waiting file must start from the first one's result; and two long
  // names cut to one buffer name must not share the buffer.
  const fs::path buffer = BufferNameOf(file);
  if ((exists && waiting_.contains({st.st_dev, st.st_ino})) ||
      std::any_of(entries_.begin(), entries_.end(),
                  [&](const Entry& e) { return e.buffer == buffer; })) {
    Commit();
    exists = ::stat(file.c_str(), &st) == 0;
  }
  if (entries_.empty()) firstAdded_ = std::chrono::steady_clock::now();
  entries_.push_back(Entry{file, {}, std::move(outcome), {}, false});
  if (exists) Write(entries_.back(), st, plan);
  if (entries_.size() >= limits_.files || bytes_ >= limits_.bytes ||
      std::chrono::steady_clock::now() - firstAdded_ >= limits_.age)
    Commit();
}

void TagRewriteBatch::Write(Entry& e, const struct stat& st, const TagPlanner& plan) {
  const std::optional<PlannedTag> tag = plan(e.file);
  if (!tag || !ops_.MakeWritable(e.file)) return;
  // The plan was made from the file as it was when added.
  const std::optional<FileFacts> before = FactsOf(e.file);
  if (!before || !before->Same(FileFacts::Of(st), false)) {
    e.changed = true;
    return;
  }
  const fs::path buffer = BufferNameOf(e.file);
  // Its name is this process's: what is there is a leftover of an earlier failure of this
  // process, or of a killed one that had the same number.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(buffer, ec)) && !ops_.Remove(buffer)) return;
  // The file itself stays untouched until its buffer, flushed, replaces it whole.
  if (!ops_.WriteBuffer(buffer, tag->bytes, e.file, tag->replaces)) return;
  const std::optional<FileFacts> after = FactsOf(e.file);
  if (!after || !after->Same(*before)) {
    ops_.Remove(buffer);
    e.changed = true;
    return;
  }
  e.facts = *before;
  e.buffer = buffer;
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
    if (written && flushed) {
      const std::optional<FileFacts> now = FactsOf(e.file);
      e.changed = !now || !now->Same(e.facts);
    }
    const bool rewritten =
        written && flushed && !e.changed && ops_.RenameOver(e.buffer, e.file, releaser_);
    if (written && !rewritten) ops_.Remove(e.buffer);
    e.outcome(rewritten ? Result::Rewritten : e.changed ? Result::Changed : Result::NotWritten);
  }
}

bool TagRewriteBatch::RewriteOne(const fs::path& file, const TagPlanner& plan, FileOps& ops) {
  bool rewritten = false;
  TagRewriteBatch batch(ops);
  batch.Add(file, plan, [&](Result result) { rewritten = result == Result::Rewritten; });
  batch.Commit();
  return rewritten;
}

}  // namespace kvx
