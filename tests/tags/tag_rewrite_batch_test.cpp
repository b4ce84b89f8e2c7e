/*
 * Checks TagRewriteBatch, which collects files with a planner (here Retitle) and a callback each.
 * On commit, the batch writes every planned tag plus the file's remaining bytes to a buffer,
 * flushes, then renames the buffers over the files, calling each callback with a Result.
 * FaultyFileOps injects a failure at a chosen step, and RecordingFileOps wrapped around it logs
 * every step. The tests check step order, limits that force an early commit, files changed while
 * waiting, long names that share a buffer name, and a batch dropped without commit.
 */
#include "tags/tag_rewrite_batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fileops/recording_file_ops.h"
#include "support/faulty_file_ops.h"
#include "tag_bytes.h"
#include "tags/id3v2.h"

namespace kvx {
namespace {

using namespace kvx::test;

// The file's own title with "+" added: a second rewrite shows whether it started from the first.
std::optional<PlannedTag> Retitle(const fs::path& file) {
  // A file that cannot be loaded gives no plan, which the batch then reports as a failure (see
  // "missing.mp3").
  TID3v2 tag;
  if (!tag.Load(file)) return std::nullopt;
  tag.SetTitle(tag.Title() + "+");
  // With no tag found, replaces is 0, so the new tag goes in front of all the file's bytes.
  return PlannedTag{*tag.RenderTag(), tag.Found() ? static_cast<std::uint64_t>(tag.TagSize()) : 0};
}

fs::path WriteBytesAt(const fs::path& file, std::string_view bytes) {
  WriteBytes(file, bytes);
  return file;
}

using Result = TagRewriteBatch::Result;

// A commit flushes either the whole file system or a lone buffer, so the sum counts commits.
std::size_t Flushes(const RecordingFileOps& ops) {
  return ops.CountOf(FileStepKind::FlushFileSystem) + ops.CountOf(FileStepKind::Flush);
}

class TagRewriteBatchTest : public ::testing::Test {
 protected:
  // Files a.mp3, b.mp3, ... each with its own old tag and audio.
  std::vector<fs::path> Files(int count) {
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
      const std::string name(1, static_cast<char>('a' + i));
      // Each file has 20 bytes of padding and its own audio length and seed, so a rewrite that
      // mixes files up shows.
      const std::string bytes = Tag(3, Frame("TIT2", Latin("Old " + name)), 20) +
                                Audio(5000 + 100 * i, static_cast<std::uint32_t>(i));
      files.push_back(dir_.Write(name + ".mp3", bytes));
      original_[files.back()] = bytes;
    }
    return files;
  }
  // What one rewrite makes of the original.
  std::string Rewritten(const fs::path& file) {
    const std::string before = ReadAll(file);
    // The expected result is made on a copy of the original, so computing it cannot touch the file
    // under test. The check below confirms this.
    WriteBytes(dir_ / "probe.mp3", original_[file]);
    auto plan = Retitle(dir_ / "probe.mp3");
    fs::remove(dir_ / "probe.mp3");
    EXPECT_EQ(ReadAll(file), before);
    // New tag, then the original with its old tag cut off.
    return plan->bytes + original_[file].substr(plan->replaces);
  }
  // The folder holds exactly the files, no buffer left behind.
  void ExpectOnly(const std::vector<fs::path>& files) {
    std::vector<fs::path> present;
    // Any file in the folder that is not expected, such as a buffer left by a failed step, makes
    // the lists differ.
    for (const auto& e : fs::directory_iterator(dir_.path())) present.push_back(e.path());
    std::vector<fs::path> expected = files;
    std::sort(present.begin(), present.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(present, expected);
  }

  TempFolder dir_;
  std::map<fs::path, std::string> original_;
};

TEST_F(TagRewriteBatchTest, AFailureAtAnyStepLeavesEveryFileWholeAndIsToldForItsFiles) {
  struct Case {
    const char* name;
    std::optional<FileStepKind> failing;
    std::size_t call;
    std::vector<bool> rewritten;
  };
  // Call numbers count steps of the given kind. A failed buffer write or rename costs only its own
  // file, but a failed flush stops every rename.
  const std::vector<Case> cases = {
      {"none", std::nullopt, 0, {true, true, true}},
      {"second buffer write", FileStepKind::WriteBuffer, 2, {true, false, true}},
      {"flush", FileStepKind::FlushFileSystem, 1, {false, false, false}},
      {"second rename", FileStepKind::Rename, 2, {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<fs::path> files = Files(3);
    // A file with the name a buffer could take; it must come through every case unchanged.
    const fs::path own = WriteBytesAt(dir_ / "b.mp3~", "the user's own file");
    test::FaultyFileOps faults;
    RecordingFileOps ops(faults);
    if (c.failing) faults.FailCall(*c.failing, c.call);
    std::vector<bool> told;
    {
      TagRewriteBatch batch(ops);
      for (const auto& file : files)
        batch.Add(file, Retitle, [&](Result r) { told.push_back(r == Result::Rewritten); });
      // Add only plans; no file is reported before Commit.
      EXPECT_TRUE(told.empty());
      batch.Commit();
    }
    EXPECT_EQ(told, c.rewritten);
    for (std::size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(ReadAll(files[i]), c.rewritten[i] ? Rewritten(files[i]) : original_[files[i]])
          << files[i];
    std::vector<fs::path> expected = files;
    expected.push_back(own);
    ExpectOnly(expected);
    EXPECT_EQ(ReadAll(own), "the user's own file") << "a name~ file the batch did not write stays";

    // One flush, after every buffer is written and before any is renamed.
    const auto& steps = ops.steps();
    // The single flush must separate every buffer write from every rename, in every case including
    // the failing ones.
    auto flush = std::find_if(steps.begin(), steps.end(), [](const FileStep& s) {
      return s.kind == FileStepKind::FlushFileSystem;
    });
    ASSERT_NE(flush, steps.end());
    EXPECT_EQ(ops.CountOf(FileStepKind::FlushFileSystem), 1u);
    for (auto s = steps.begin(); s != steps.end(); ++s) {
      if (s->kind == FileStepKind::WriteBuffer) {
        EXPECT_LT(s, flush);
      }
      if (s->kind == FileStepKind::Rename) {
        EXPECT_GT(s, flush);
      }
    }
  }
}

TEST_F(TagRewriteBatchTest, LimitsAndARepeatedFileCommitEarlyAndOutcomesComeInOrder) {
  const std::vector<fs::path> files = Files(3);
  RecordingFileOps ops(RealFileOps());
  TagRewriteBatch::Limits limits;
  limits.files = 2;
  std::vector<std::string> told;
  TagRewriteBatch batch(ops, limits);
  auto add = [&](const fs::path& file) {
    batch.Add(file, Retitle, [&told, name = file.filename().string()](Result r) {
      told.push_back(name + (r == Result::Rewritten ? "" : " failed"));
    });
  };
  add(files[0]);
  // Reaching two files commits at once, so both are reported before the next Add.
  add(files[1]);  // the limit: committed
  EXPECT_EQ(told, (std::vector<std::string>{"a.mp3", "b.mp3"}));
  add(files[2]);
  add(files[2]);  // waiting already: the first rewrite is committed before the second starts
  add(dir_ / "missing.mp3");  // a file that fails counts as well: the limit again
  // Three commits so far: {a, b}; c, before its repeat is added; then {c, missing}.
  EXPECT_EQ(Flushes(ops), 3u);
  EXPECT_EQ(told,
            (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3", "c.mp3", "missing.mp3 failed"}));
  add(files[0]);
  EXPECT_EQ(told.size(), 5u);
  batch.Commit();
  EXPECT_EQ(told.back(), "a.mp3");
  TID3v2 tag;
  ASSERT_TRUE(tag.Load(files[2]));
  // Two "+" signs show the second rewrite of c started from the first one's result.
  EXPECT_EQ(tag.Title(), "Old c++");
  // A byte limit below one file's size commits each file on its own.
  limits.bytes = 1;
  TagRewriteBatch small(ops, limits);
  small.Add(files[0], Retitle, [](Result) {});
  small.Add(files[1], Retitle, [](Result) {});
  EXPECT_TRUE(small.Empty());
  EXPECT_EQ(Flushes(ops), 6u);
  // A lone buffer is flushed by itself, not its whole file system.
  EXPECT_EQ(ops.CountOf(FileStepKind::Flush), 5u);
}

// What another program did to a file while its buffer waited stays: a rewrite never puts the old
// audio back over a file that was replaced, changed or removed meanwhile.
TEST_F(TagRewriteBatchTest, AFileChangedWhileItsBufferWaitsKeepsWhatItThenHolds) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    bool gone = false;
  };
  const std::vector<Case> cases = {
      {"replaced by a new file",
       [&](const fs::path& file) {
         WriteBytes(dir_ / "new", "new audio");
         fs::rename(dir_ / "new", file);
       }},
      {"written over in place, its size and times kept",
       [](const fs::path& file) {
         // The old times are kept so that the restore below makes size and times match; the batch
         // must still see the change.
         struct stat st {};
         ASSERT_EQ(::stat(file.c_str(), &st), 0);
         std::string bytes = ReadAll(file);
         bytes.back() ^= 1;
         std::fstream(file, std::ios::in | std::ios::out | std::ios::binary)
             .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
         // The content flips in its last byte, and the old access and modification times are put
         // back.
         const timespec same[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), same, 0), 0);
       }},
      {"given another time",
       [](const fs::path& file) {
         // Both times are set to a fixed instant long past, with the content left as it was.
         const timespec past[2] = {{1000000, 0}, {1000000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
       }},
      {"removed", [](const fs::path& file) { fs::remove(file); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<fs::path> files = Files(2);
    std::vector<Result> told;
    TagRewriteBatch batch;
    for (const auto& file : files) batch.Add(file, Retitle, [&](Result r) { told.push_back(r); });
    c.change(files[0]);
    const std::string changed = ReadAll(files[0]);
    batch.Commit();
    // Only the changed file is reported Changed; the other file is still rewritten.
    EXPECT_EQ(told, (std::vector<Result>{Result::Changed, Result::Rewritten}));
    EXPECT_EQ(fs::exists(files[0]), !c.gone);
    EXPECT_EQ(ReadAll(files[0]), changed);
    EXPECT_EQ(ReadAll(files[1]), Rewritten(files[1]));
    ExpectOnly(c.gone ? std::vector<fs::path>{files[1]} : files);
  }
}

// Names too long to be kept whole in a buffer's name can give two files one buffer name: each file
// still gets its own rewrite.
TEST_F(TagRewriteBatchTest, LongNamesSharingABufferNameEachGetTheirOwnRewrite) {
  std::vector<fs::path> files;
  for (const char* end : {"1.mp3", "2.mp3"}) {
    const std::string bytes = Tag(3, Frame("TIT2", Latin(end)), 20) + Audio(3000);
    // 250 letters plus "1.mp3" or "2.mp3", long enough that both names map to one buffer name,
    // which the assert checks.
    files.push_back(dir_.Write(std::string(250, 'n') + end, bytes));
    original_[files.back()] = bytes;
  }
  ASSERT_EQ(BufferNameOf(files[0]), BufferNameOf(files[1]));
  std::vector<Result> told;
  TagRewriteBatch batch;
  for (const auto& file : files) batch.Add(file, Retitle, [&](Result r) { told.push_back(r); });
  batch.Commit();
  EXPECT_EQ(told, (std::vector<Result>{Result::Rewritten, Result::Rewritten}));
  for (const auto& file : files) EXPECT_EQ(ReadAll(file), Rewritten(file));
  ExpectOnly(files);
}

TEST_F(TagRewriteBatchTest, ABatchGivenUpLeavesTheFilesAsTheyWere) {
  const std::vector<fs::path> files = Files(2);
  bool told = false;
  {
    TagRewriteBatch batch;
    for (const auto& file : files) batch.Add(file, Retitle, [&](Result) { told = true; });
  }
  EXPECT_FALSE(told);
  for (const auto& file : files) EXPECT_EQ(ReadAll(file), original_[file]);
  ExpectOnly(files);
}

}  // namespace
}  // namespace kvx
