#include "tags/tag_rewrite_batch.h"

#include <algorithm>
#include <system_error>

#include "platform/platform.h"

namespace kvx {

bool TagRewriteBatch::FileFacts::Same(const FileFacts& other, bool withCtime) const {
  return volume == other.volume && file == other.file && size == other.size &&
         mtimeNs == other.mtimeNs && (!withCtime || ctimeNs == other.ctimeNs);
}

std::optional<TagRewriteBatch::FileFacts> TagRewriteBatch::FactsOf(const fs::path& file) {
  const std::optional<platform::FileFacts> facts = platform::LookAt(file);
  if (!facts) return std::nullopt;
  return FileFacts{facts->volume, facts->file, facts->size, facts->modifiedNs, facts->changedNs};
}

TagRewriteBatch::~TagRewriteBatch() {
  for (const Entry& e : entries_)
    if (!e.buffer.empty()) ops_.Remove(e.buffer);
}

void TagRewriteBatch::Add(const fs::path& file, const TagPlanner& plan, Outcome outcome) {
  std::optional<FileFacts> facts = FactsOf(file);
  // A second rewrite of a waiting file must start from the first one's result; and two long
  // names cut to one buffer name must not share the buffer.
  const fs::path buffer = BufferNameOf(file);
  if ((facts && waiting_.contains({facts->volume, facts->file})) ||
      std::any_of(entries_.begin(), entries_.end(),
                  [&](const Entry& e) { return e.buffer == buffer; })) {
    Commit();
    facts = FactsOf(file);
  }
  if (entries_.empty()) firstAdded_ = std::chrono::steady_clock::now();
  entries_.push_back(Entry{file, {}, std::move(outcome), {}, false});
  if (facts) Write(entries_.back(), *facts, plan);
  if (entries_.size() >= limits_.files || bytes_ >= limits_.bytes ||
      std::chrono::steady_clock::now() - firstAdded_ >= limits_.age)
    Commit();
}

void TagRewriteBatch::Write(Entry& e, const FileFacts& facts, const TagPlanner& plan) {
  const std::optional<PlannedTag> tag = plan(e.file);
  if (!tag || !ops_.MakeWritable(e.file)) return;
  // The plan was made from the file as it was when added.
  const std::optional<FileFacts> before = FactsOf(e.file);
  if (!before || !before->Same(facts, false)) {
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
  waiting_.insert({facts.volume, facts.file});
  auto fileSystem = std::find_if(fileSystems_.begin(), fileSystems_.end(),
                                 [&](const FileSystem& f) { return f.volume == facts.volume; });
  if (fileSystem == fileSystems_.end()) {
    const fs::path folder = e.file.parent_path();
    fileSystem = fileSystems_.insert(
        fileSystems_.end(), {facts.volume, folder.empty() ? fs::path(".") : folder, e.buffer});
  }
  ++fileSystem->buffers;
  const std::uint64_t size = facts.size;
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
