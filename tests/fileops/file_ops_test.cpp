/*
 * Tests RealFileOps on real files in temporary folders: spliced writes, copies, hard links,
 * renames, the removal of leftovers from killed runs, buffer naming, and RenameOver, which hands
 * the replaced file to a FileReleaser to be closed later. RecordingFileOps is then tested as a dry
 * run that records each step and leaves the disk alone. It is also tested as a recorder in front
 * of a FaultyFileOps that fails chosen steps, and as a simulation whose lookups see the files its
 * planned steps would leave. Last, FaultyFileOps can state free space and deny writing.
 */
#include "fileops/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fileops/file_releaser.h"
#include "fileops/recording_file_ops.h"
#include "support/faulty_file_ops.h"
#include "support/temp_folder.h"

namespace kvx {
namespace {

using test::ReadAll;
using test::TempFolder;
namespace fs = std::filesystem;

// Names are sorted so the comparisons do not depend on the order of the directory listing.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The buffer starts read-only for its owner and longer than the result, so it checks both
// truncation and the copying of permissions.
TEST(RealFileOps, WriteSplicedReplacesTheTargetKeepingPermissionsMadeWritable) {
  TempFolder dir;
  auto song = dir.Write("song.mp3", "OLDTAGaudio");
  auto buffer = dir.Write("song.mp3~", "stale and longer than the result");
  fs::permissions(song, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(buffer, fs::perms::owner_read);

  // The source "OLDTAGaudio" skipped by 6 bytes is "audio", written after "NEW".
  ASSERT_TRUE(RealFileOps().WriteSpliced(buffer, "NEW", song, 6));
  EXPECT_EQ(ReadAll(buffer), "NEWaudio");
  // This is the target's r--r--r-- plus owner write; the buffer's own owner-only mode is not kept.
  EXPECT_EQ(fs::status(buffer).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
  // No temporary file is left beside the two.
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"song.mp3", "song.mp3~"}));

  // In place, and a skip beyond the end takes nothing of the source.
  ASSERT_TRUE(RealFileOps().WriteSpliced(song, "TAG", song, 3));
  // The same file as source and target: "OLDTAGaudio" skipped by 3 gives "TAGaudio", and "TAG"
  // goes before it.
  EXPECT_EQ(ReadAll(song), "TAGTAGaudio");
  // 1000 is past the 11-byte source, so only the header "X" is written.
  ASSERT_TRUE(RealFileOps().WriteSpliced(buffer, "X", song, 1000));
  EXPECT_EQ(ReadAll(buffer), "X");
}

TEST(RealFileOps, FailedStepsLeaveTargetsAndFoldersAsTheyWere) {
  TempFolder dir;
  auto target = dir.Write("target.mp3", "keep me");
  fs::create_directory(dir / "folder");
  auto& ops = RealFileOps();

  EXPECT_FALSE(ops.WriteSpliced(target, "NEW", dir / "missing.mp3", 0));
  EXPECT_FALSE(ops.WriteSpliced(target, "NEW", dir / "folder", 0));  // not a file
  EXPECT_FALSE(ops.CopyFile(dir / "missing.mp3", target, true));
  EXPECT_FALSE(ops.CopyFile(target, dir / "folder", true));  // a folder is not replaced
  EXPECT_FALSE(ops.WriteSpliced(dir / "none/x.mp3", "NEW", target, 0));
  EXPECT_FALSE(ops.Rename(dir / "missing.mp3", target));
  EXPECT_FALSE(ops.Remove(dir / "missing.mp3"));
  EXPECT_FALSE(ops.MakeDir(dir / "none/deeper"));
  EXPECT_FALSE(ops.MakeWritable(dir / "missing.mp3"));
  // A named pipe as the copy source.
  ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
  // Opening a pipe for reading would block until a writer came, so the copy has to refuse it
  // before waiting.
  EXPECT_FALSE(ops.CopyFile(dir / "pipe.mp3", dir / "copy.mp3", false));  // refused, not waited on
  fs::remove(dir / "pipe.mp3");

  // None of the failed calls above changed the target, added a file or filled the folder.
  EXPECT_EQ(ReadAll(target), "keep me");
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"folder", "target.mp3"}));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST(RealFileOps, CopyFileReplacesOnlyWhenAsked) {
  TempFolder dir;
  auto from = dir.Write("from.mp3", "new bytes");
  auto to = dir.Write("to.mp3", "old");
  auto& ops = RealFileOps();

  // Without replace, an existing target is refused and keeps its bytes.
  EXPECT_FALSE(ops.CopyFile(from, to, false));
  EXPECT_EQ(ReadAll(to), "old");
  EXPECT_TRUE(ops.CopyFile(from, to, true));
  EXPECT_EQ(ReadAll(to), "new bytes");
  EXPECT_TRUE(ops.CopyFile(from, dir / "fresh.mp3", false));
  EXPECT_EQ(ReadAll(dir / "fresh.mp3"), "new bytes");
  // Copying a file onto itself with replace must not truncate it first.
  EXPECT_TRUE(ops.CopyFile(from, from, true));  // onto itself: nothing lost
  EXPECT_EQ(ReadAll(from), "new bytes");

  // A link at the target is replaced, never written through.
  auto outside = dir.Write("outside.txt", "untouched");
  fs::create_symlink(outside, dir / "link.mp3");
  // A symlink at the target counts as a taken name when replace is false.
  EXPECT_FALSE(ops.CopyFile(from, dir / "link.mp3", false));
  EXPECT_TRUE(ops.CopyFile(from, dir / "link.mp3", true));
  // With replace, the link is swapped for a regular file, and the file it pointed at keeps its
  // bytes.
  EXPECT_EQ(ReadAll(outside), "untouched");
  EXPECT_FALSE(fs::is_symlink(dir / "link.mp3"));
  EXPECT_EQ(ReadAll(dir / "link.mp3"), "new bytes");
}

TEST(RealFileOps, LeftoversOfKilledRunsAreRemovedAndEverythingElseKept) {
  TempFolder dir;
  // The child exits at once and is reaped, so its pid is known to belong to no running process.
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string deadNames[] = {
      ".kvx~" + std::to_string(dead) + ".3",
      "song.mp3.kvx" + std::to_string(dead) + "~",  // a tag rewrite's buffer
  };
  // Kept are names whose pid is the live parent of this test, names that break the pattern, and
  // ordinary user files.
  const std::string kept[] = {
      ".kvx~" + std::to_string(::getppid()) + ".1",  // a run still alive
      "song.mp3.kvx" + std::to_string(::getppid()) + "~",
      ".kvx~" + std::to_string(dead) + ".x",  // not of the naming
      ".kvx~" + std::to_string(dead),
      ".kvx" + std::to_string(dead) + "~",
      "song.mp3.kvx~",
      "song.mp3",
      "song.mp3~",  // the user's own
  };
  for (const std::string& name : deadNames) dir.Write(name, "cut off");
  for (const std::string& name : kept) dir.Write(name, "keep");

  // Only the two names of the dead pid go.
  EXPECT_TRUE(RealFileOps().RemoveLeftovers(dir.path()));

  std::vector<std::string> want(std::begin(kept), std::end(kept));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(NamesIn(dir.path()), want);
  // IsTemporaryName accepts both forms.
  for (const std::string& name : deadNames) EXPECT_TRUE(IsTemporaryName(name)) << name;
  // A folder that does not exist gives false.
  EXPECT_FALSE(RealFileOps().RemoveLeftovers(dir / "missing"));
}

// A buffer is named after its file and ends in "~", with room made in a name at the length limit
// without cutting a character.
TEST(RealFileOps, BufferNamesTellTheirFileAndOwner) {
  // The mark is ".kvx", this process's pid and "~", added after the whole file name.
  const std::string mark = ".kvx" + std::to_string(::getpid()) + "~";
  EXPECT_EQ(BufferNameOf("/music/Rock/Song.mp3"), fs::path("/music/Rock/Song.mp3" + mark));
  std::string longest;
  // 125 two-byte characters plus ".mp3" make 254 bytes, so the mark cannot simply be added within
  // a 255-byte name.
  for (int i = 0; i < 125; ++i) longest += "Ж";  // two bytes each
  longest += ".mp3";
  const std::string name = BufferNameOf(longest).filename().string();
  EXPECT_TRUE(name.ends_with(mark));
  std::string kept;
  // With a pid of 12345 the mark is 11 bytes, so (255 - 11) / 2 = 122 whole 'Ж's fit, and ".mp3"
  // is dropped. Integer division leaves out a character rather than splitting its bytes.
  for (std::size_t i = 0; i < (255 - mark.size()) / 2; ++i) kept += "Ж";
  EXPECT_EQ(name, kept + mark) << "a character is kept whole or left out";
  EXPECT_TRUE(IsTemporaryName(name));
  TempFolder dir;
  const fs::path file = dir.Write(std::string(250, 'b') + ".mp3", "audio");
  // A 254-byte name must still have a usable buffer name; "tag" plus the file's "audio" is read
  // back.
  ASSERT_TRUE(RealFileOps().WriteBuffer(BufferNameOf(file), "tag", file, 0));
  EXPECT_EQ(ReadAll(BufferNameOf(file)), "tagaudio");
}

TEST(RealFileOps, LinkFileGivesASecondNameAndCopiesLeaveNoTemporaryFile) {
  TempFolder dir;
  auto from = dir.Write("a/from.mp3", "bytes");
  fs::create_directory(dir / "b");
  auto& ops = RealFileOps();
  EXPECT_TRUE(ops.LinkFile(from, dir / "b/to.mp3", false));
  // A hard link: both names are the same file.
  EXPECT_TRUE(fs::equivalent(from, dir / "b/to.mp3"));
  EXPECT_FALSE(ops.LinkFile(from, dir / "b/to.mp3", false));  // present: refused
  auto other = dir.Write("a/other.mp3", "other");
  // With replace, the name now points at the other file, and the first file is unchanged.
  EXPECT_TRUE(ops.LinkFile(other, dir / "b/to.mp3", true));
  EXPECT_EQ(ReadAll(dir / "b/to.mp3"), "other");
  EXPECT_EQ(ReadAll(from), "bytes");
  fs::create_symlink(from, dir / "a/link.mp3");
  // A symlink as the source is refused rather than linked through.
  EXPECT_FALSE(ops.LinkFile(dir / "a/link.mp3", dir / "b/l.mp3", false));  // only a file itself

  EXPECT_TRUE(ops.CopyFile(from, dir / "b/copy.mp3", false));
  EXPECT_FALSE(ops.CopyFile(from, dir / "b/copy.mp3", false));
  EXPECT_FALSE(ops.CopyFile(dir / "a/missing.mp3", dir / "b/none.mp3", true));
  EXPECT_TRUE(ops.CopySpliced(from, dir / "b/spliced.mp3", "T", 0));
  EXPECT_TRUE(ops.FlushFileSystem(dir / "b"));
  // Only the three made names are in the folder, so the copies and the splice left no temporary
  // file.
  EXPECT_EQ(NamesIn(dir / "b"), (std::vector<std::string>{"copy.mp3", "spliced.mp3", "to.mp3"}));
}

TEST(RealFileOps, MakesFoldersRenamesRemovesAndMakesWritable) {
  TempFolder dir;
  auto& ops = RealFileOps();
  EXPECT_TRUE(ops.MakeDir(dir / "a"));
  // Making a folder that already exists counts as success.
  EXPECT_TRUE(ops.MakeDir(dir / "a"));  // already there
  auto file = dir.Write("a/f.mp3", "x");
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_TRUE(ops.MakeWritable(file));
  EXPECT_TRUE((fs::status(file).permissions() & fs::perms::owner_write) != fs::perms::none);
  auto other = dir.Write("a/g.mp3", "y");
  // Rename replaces an existing target.
  EXPECT_TRUE(ops.Rename(other, file));
  EXPECT_EQ(ReadAll(file), "y");
  EXPECT_TRUE(ops.Remove(file));
  EXPECT_TRUE(fs::is_empty(dir / "a"));
}

// Counts this process's open descriptors by listing /proc/self/fd.
std::size_t OpenHandles() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// Quick closes are done at once, slow ones on worker threads: both ways a reader of a replaced
// file keeps reading it whole, the new file is there at once, and no handle is left open.
TEST(RealFileOps, RenameOverReplacesAtOnceAndTheReplacedFilesAreFreedLater) {
  using namespace std::chrono_literals;
  // Two passes, each with its own folder and releaser, so both close paths named in the comment
  // above are tried.
  for (const auto slowClose : {std::chrono::nanoseconds(1h), std::chrono::nanoseconds(0)}) {
    SCOPED_TRACE(slowClose.count());
    TempFolder dir;
    constexpr int kFiles = 40;
    // The count taken before any reader is opened.
    const std::size_t before = OpenHandles();
    std::vector<int> readers;
    {
      FileReleaser releaser(slowClose, 4);
      for (int i = 0; i < kFiles; ++i) {
        const std::string n = std::to_string(i);
        const fs::path file = dir.Write(n + ".mp3", "old " + n);
        dir.Write(n + ".mp3~", "new " + n);
        // A reader is opened on each old file before it is replaced.
        readers.push_back(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(RealFileOps().RenameOver(dir / (n + ".mp3~"), file, releaser));
        // The new bytes are under the name right after RenameOver returns, whatever the state of
        // the close.
        EXPECT_EQ(ReadAll(file), "new " + n);
      }
      releaser.Wait();
      // After Wait only the 40 readers are open, so the releaser holds none of the replaced files.
      EXPECT_EQ(OpenHandles(), before + kFiles);
      // Released while closing goes on: the releaser's end waits for every handle.
      dir.Write("last.mp3", "old");
      dir.Write("last.mp3~", "new");
      // Handed over just before the releaser is destroyed.
      ASSERT_TRUE(RealFileOps().RenameOver(dir / "last.mp3~", dir / "last.mp3", releaser));
    }
    // The destructor waited for that last close, so again only the readers are open.
    EXPECT_EQ(OpenHandles(), before + kFiles);
    for (int i = 0; i < kFiles; ++i) {
      char bytes[16] = {};
      // Each reader still reads its old bytes from offset 0 after its name was given to the new
      // file.
      EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(::pread(readers[i], bytes, 16, 0))),
                "old " + std::to_string(i));
      ::close(readers[i]);
    }
    // 40 songs and "last.mp3"; every "~" file was used up.
    EXPECT_EQ(NamesIn(dir.path()).size(), kFiles + 1u);
    // A failed rename keeps no handle and leaves the target.
    FileReleaser releaser(slowClose, 4);
    EXPECT_FALSE(RealFileOps().RenameOver(dir / "missing~", dir / "0.mp3", releaser));
    EXPECT_EQ(ReadAll(dir / "0.mp3"), "new 0");
    // After a failed rename and with the readers closed, the count is back to where it started.
    EXPECT_EQ(OpenHandles(), before);
  }
}

TEST(RecordingFileOps, DryRunRecordsEveryStepAndTouchesNothing) {
  TempFolder dir;
  dir.Write("a", "bytes");
  // Built with no target, it only records.
  RecordingFileOps ops;
  EXPECT_TRUE(ops.MakeDir(dir / "d"));
  EXPECT_TRUE(ops.CopyFile(dir / "a", dir / "d/a", false));
  EXPECT_TRUE(ops.WriteSpliced(dir / "d/a~", "T", dir / "d/a", 0));
  EXPECT_TRUE(ops.Rename(dir / "d/a~", dir / "d/a"));
  EXPECT_TRUE(ops.MakeWritable(dir / "a"));
  EXPECT_TRUE(ops.Remove(dir / "a"));
  // The disk still holds just "a" with its bytes.
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"a"});
  EXPECT_EQ(ReadAll(dir / "a"), "bytes");

  std::vector<std::string> described;
  for (const auto& s : ops.steps()) described.push_back(DescribeFileStep(s));
  auto p = [&](const char* rel) { return (dir / rel).string(); };
  // WriteSpliced is described as source -> target, the reverse of its argument order.
  EXPECT_EQ(described, (std::vector<std::string>{
                           "MakeDir " + p("d"),
                           "CopyFile " + p("a") + " -> " + p("d/a"),
                           "WriteSpliced " + p("d/a") + " -> " + p("d/a~"),
                           "Rename " + p("d/a~") + " -> " + p("d/a"),
                           "MakeWritable " + p("a"),
                           "Remove " + p("a"),
                       }));
  // The copy was called with replace false, and the record keeps that.
  EXPECT_FALSE(ops.steps()[1].replace);
  EXPECT_EQ(ops.CountOf(FileStepKind::CopyFile), 1u);
}

TEST(RecordingFileOps, ActsThroughTheTargetAndFailsTheChosenSteps) {
  TempFolder dir;
  auto from = dir.Write("from.mp3", "bytes");
  test::FaultyFileOps faults;
  RecordingFileOps ops(faults);
  // FailStep counts all calls, so the second call fails whatever its kind. FailCall counts only
  // calls of its kind, so the third CopyFile fails with ENOSPC.
  faults.FailStep(2);
  faults.FailCall(FileStepKind::CopyFile, 3, ENOSPC);

  EXPECT_TRUE(ops.CopyFile(from, dir / "1.mp3", false));
  EXPECT_FALSE(ops.MakeDir(dir / "d"));                                         // step 2
  EXPECT_TRUE(ops.CopyFile(from, dir / "2.mp3", false));                        // copy 2
  EXPECT_EQ(ops.CopyFile(from, dir / "3.mp3", false).error().value(), ENOSPC);  // copy 3
  // Not a planned fault: the real copy fails because 1.mp3 was made by the first call.
  EXPECT_EQ(ops.CopyFile(from, dir / "1.mp3", false).error().value(), EEXIST);  // the real one
  // Neither failed copy left 3.mp3 behind.
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"1.mp3", "2.mp3", "from.mp3"}));

  std::vector<bool> ok;
  for (const auto& s : ops.steps()) ok.push_back(s.ok);
  // Each step is recorded with its outcome, failed ones included.
  EXPECT_EQ(ok, (std::vector<bool>{true, false, true, false, false}));

  // From here on every Remove fails, and the files stay.
  faults.FailEvery(FileStepKind::Remove);
  EXPECT_FALSE(ops.Remove(dir / "1.mp3"));
  EXPECT_FALSE(ops.Remove(dir / "2.mp3"));
  EXPECT_TRUE(fs::exists(dir / "1.mp3"));
}

// A dry run's lookups see what its steps would have left, and its steps fail where the real ones
// would for want of a file or for a name taken.
TEST(RecordingFileOps, DryRunLookupsSeeThePlannedSteps) {
  TempFolder dir;
  auto song = dir.Write("in/song.mp3", "12345");
  dir.Write("out/taken.mp3", "x");
  RecordingFileOps ops;

  EXPECT_TRUE(ops.MakeDir(dir / "out/new"));
  EXPECT_TRUE(ops.IsFolder(dir / "out/new/"));
  // A folder made only in the plan holds nothing yet.
  EXPECT_FALSE(ops.AnythingAt(dir / "out/new/song.mp3"));  // nothing below a planned folder
  EXPECT_TRUE(ops.CopyFile(song, dir / "out/new/song.mp3", false));
  // The planned copy takes the source's size, 5 bytes.
  EXPECT_EQ(ops.Look(dir / "out/new/song.mp3").size, 5u);
  // A copy is a different entry; the link below is the same entry as its source.
  EXPECT_FALSE(ops.SameEntry(song, dir / "out/new/song.mp3"));
  EXPECT_TRUE(ops.LinkFile(song, dir / "out/link.mp3", false));
  EXPECT_TRUE(ops.SameEntry(song, dir / "out/link.mp3"));
  EXPECT_TRUE(ops.WriteFile(dir / "out/list.esr", "abc"));
  // "abc" plus "de" written at offset 3 makes a 5-byte file.
  EXPECT_TRUE(ops.WriteAt(dir / "out/list.esr", 3, "de"));
  EXPECT_EQ(ops.Look(dir / "out/list.esr").size, 5u);
  EXPECT_TRUE(ops.Remove(song));
  EXPECT_FALSE(ops.AnythingAt(song));
  // Removing one name of a linked file leaves the other name.
  EXPECT_TRUE(ops.IsFile(dir / "out/link.mp3"));  // the other name of the removed file stays

  struct Refused {
    const char* what;
    FileResult result;
    int error;  // what the file system would say
  };
  // Each refused step reports the errno the file system would give for the same call.
  for (const Refused& r : {
           Refused{"copy of a removed file", ops.CopyFile(song, dir / "out/again.mp3", false),
                   ENOENT},
           Refused{"copy onto a taken name",
                   ops.CopyFile(dir / "out/link.mp3", dir / "out/taken.mp3", false), EEXIST},
           Refused{"second removal", ops.Remove(song), ENOENT},
           Refused{"writable of a removed file", ops.MakeWritable(song), ENOENT},
           Refused{"folder over a file", ops.MakeDir(dir / "out/taken.mp3"), EEXIST},
       })
    EXPECT_EQ(r.result.error().value(), r.error) << r.what;
  // With replace, the taken name may be copied over.
  EXPECT_TRUE(ops.CopyFile(dir / "out/link.mp3", dir / "out/taken.mp3", true));

  // The disk is as it was.
  EXPECT_EQ(NamesIn(dir / "out"), std::vector<std::string>{"taken.mp3"});
  // None of the planned steps touched the disk.
  EXPECT_EQ(ReadAll(song), "12345");
}

TEST(FaultyFileOps, FreeSpaceAndWritingCanBeStated) {
  TempFolder dir;
  test::FaultyFileOps ops;
  // By default the real answers come through.
  EXPECT_TRUE(ops.CanWriteIn(dir.path()));
  EXPECT_TRUE(ops.FreeSpace(dir.path()).has_value());
  ops.SetFreeSpace(10);
  ops.DenyWriting(dir.path());
  // SetFreeSpace and DenyWriting override the real answers for this object.
  EXPECT_EQ(ops.FreeSpace(dir.path()), 10u);
  // A trailing separator names the same folder, so writing in it is still denied.
  EXPECT_FALSE(ops.CanWriteIn(dir / ""));
  // A folder that does not exist cannot be written in.
  EXPECT_FALSE(ops.CanWriteIn(dir / "missing"));  // no folder to write in
}

}  // namespace
}  // namespace kvx
