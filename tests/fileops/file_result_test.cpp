/*
 * Tests how file failures report their cause. Real CopyFile failures carry the system errno and a
 * Russian description of it, and WithCause joins such a description to a message. An unnamed errno
 * keeps the system's own text, and Failure(0) is never success. ReadWholeFile refuses anything but
 * a suitable regular file and says why, WriteWholeFile replaces a file through a side file, and
 * FileDescriptor gives a descriptor one owner who closes it once.
 */
#include "fileops/file_result.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fileops/file_descriptor.h"
#include "fileops/file_ops.h"
#include "fileops/whole_file.h"
#include "support/temp_folder.h"
#include "support/tmpfs.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// A failed step of the real file system says why, in words a user understands, and leaves no
// half-made file.
TEST(FileResult, RealFailuresCarryTheSystemsCause) {
  TempFolder dir;
  // 256 KiB cannot fit on the 64k tmpfs, so the copy there runs out of space.
  const fs::path song = dir.Write("song.mp3", std::string(256 * 1024, 'a'));
  dir.Write("taken.mp3", "x");
  test::Tmpfs full(dir / "full", "64k");
  test::Tmpfs readOnly(dir / "ro", "64k");
  // The two tmpfs cases need the mounts to work and the second to become read-only; without that
  // they are skipped.
  const bool mounted = full.mounted() && readOnly.mounted() && readOnly.MakeReadOnly();
  struct Case {
    const char* name;
    fs::path to;
    int error;
    const char* cause;
    bool onTmpfs;
  };
  const Case cases[] = {
      {"full disk", dir / "full/song.mp3", ENOSPC, "нет места на диске", true},
      {"read-only disk", dir / "ro/song.mp3", EROFS, "диск доступен только для чтения", true},
      {"missing folder", dir / "none/song.mp3", ENOENT, "файл или папка не найдены", false},
      {"name taken", dir / "taken.mp3", EEXIST, "файл с таким именем уже есть", false},
      {"below a file", dir / "taken.mp3/song.mp3", ENOTDIR, "на месте папки файл", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.onTmpfs && !mounted) continue;  // needs root
    const FileResult result = RealFileOps().CopyFile(song, c.to, false);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error().value(), c.error);
    EXPECT_EQ(result.Cause(), c.cause);
    // WithCause joins the message and the cause with ": ".
    EXPECT_EQ(WithCause("не удалось скопировать файл", result),
              std::string("не удалось скопировать файл: ") + c.cause);
    // After a failure, the target folder, if there is one, holds no temporary name.
    if (fs::is_directory(c.to.parent_path())) {
      for (const auto& e : fs::directory_iterator(c.to.parent_path()))
        EXPECT_FALSE(IsTemporaryName(e.path().filename().string())) << e.path();
    }
  }
  const FileResult fine = RealFileOps().CopyFile(song, dir / "copy.mp3", false);
  EXPECT_TRUE(fine);
  // Success has an empty cause, and WithCause returns the message unchanged.
  EXPECT_EQ(fine.Cause(), "");
  EXPECT_EQ(WithCause("скопирован", fine), "скопирован");
}

TEST(FileResult, AnUnnamedErrorKeepsTheSystemsOwnWords) {
  const FileResult result = FileResult::Failure(ENOTSOCK);
  // An errno with no description of its own reads "системная ошибка N (system text)".
  EXPECT_EQ(result.Cause(), "системная ошибка " + std::to_string(ENOTSOCK) + " (" +
                                std::generic_category().message(ENOTSOCK) + ")");
  // A failure never reads as success, even without a number.
  EXPECT_FALSE(FileResult::Failure(0));
  // Failure(0) is stored as EIO, so it still converts to false.
  EXPECT_EQ(FileResult::Failure(0).error().value(), EIO);
}

TEST(WholeFile, ReadsRegularFilesOnlyAndSaysWhyNot) {
  TempFolder dir;
  const std::string big(300 * 1024, 'b');
  dir.Write("file", big);
  dir.Write("empty", "");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "file", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    fs::path file;
    WholeFileRead how;
    int error;  // 0: read
    std::string bytes;
  };
  // The case names show the options: {false} refuses to follow a link (ELOOP), and {true, n} fails
  // with EFBIG when the file has more than n bytes, so a limit equal to the size still reads.
  const Case cases[] = {
      {"whole", dir / "file", {}, 0, big},
      {"empty", dir / "empty", {}, 0, ""},
      {"link followed", dir / "link", {}, 0, big},
      {"link refused", dir / "link", {false}, ELOOP, ""},
      {"missing", dir / "missing", {}, ENOENT, ""},
      {"folder", dir / "folder", {}, EISDIR, ""},
      {"pipe, never waited on", dir / "pipe", {}, EINVAL, ""},
      {"too large", dir / "file", {true, big.size() - 1}, EFBIG, ""},
      {"just fits", dir / "file", {true, big.size()}, 0, big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileBytes read = ReadWholeFile(c.file, c.how);
    // The result is true only on success; a failed read leaves the bytes empty.
    EXPECT_EQ(static_cast<bool>(read), c.error == 0);
    EXPECT_EQ(read.result.error().value(), c.error);
    EXPECT_EQ(read.bytes, c.bytes);
  }
}

TEST(WholeFile, WriteReplacesInOneStepAndLeavesNoSideFileOnFailure) {
  TempFolder dir;
  dir.Write("list", "old");
  // The new bytes go to the side file, which is then renamed over the target, so no side file
  // remains.
  ASSERT_TRUE(WriteWholeFile(dir / "list", dir / "list.side", "new"));
  EXPECT_EQ(test::ReadAll(dir / "list"), "new");
  EXPECT_FALSE(fs::exists(dir / "list.side"));
  // The side file is made, the rename fails: a folder is in the way.
  fs::create_directories(dir / "folder/inside");
  // The target is a non-empty folder, so the rename fails after the side file has been made.
  const FileResult result = WriteWholeFile(dir / "folder", dir / "folder.side", "x");
  EXPECT_FALSE(result);
  // The side file made for the failed rename is removed, and the folder keeps its contents.
  EXPECT_FALSE(fs::exists(dir / "folder.side"));
  EXPECT_TRUE(fs::is_directory(dir / "folder/inside"));
}

TEST(FileDescriptor, OneOwnerClosesOnce) {
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    FileDescriptor first(fd);
    FileDescriptor second(std::move(first));
    // A moved-from descriptor no longer owns anything, so only the last owner closes.
    EXPECT_FALSE(first.ok());
    EXPECT_EQ(second.get(), fd);
    FileDescriptor third;
    third = std::move(second);
    EXPECT_EQ(third.get(), fd);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);  // still open while owned
  }
  // Closed once, when the last owner went out of scope.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed when its owner went
  // Release gives up ownership, so the temporary's destructor leaves it open.
  const int released = FileDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC)).Release();
  EXPECT_NE(::fcntl(released, F_GETFD), -1);  // given up, not closed
  ::close(released);
}

}  // namespace
}  // namespace kvx
