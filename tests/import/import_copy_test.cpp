/*
 * Drives ImportERSCopy through tables of cases and checks the outcome step, the bytes on disk and
 * whether the source was removed. Before each case the affected folders are cleared and the
 * PathResolver is replaced. Every call goes through the Copy helper. The helper builds a sample
 * song and an ImportTarget, checks the sourceToRemove flag against the move rule, and then runs
 * RemoveMovedSource, so each test sees the state after a committed row. The cases cover source
 * forms, replace policies, file steps made to fail by FaultyFileOps, a source that is the
 * destination, unsafe song paths, symbolic links and a move cut off after linking.
 */
#include "import/import_copy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>

#include "fileops/recording_file_ops.h"
#include "import/import_fixture.h"
#include "support/faulty_file_ops.h"

namespace kvx::test {
namespace {

class ImportCopyTest : public ImportFixture {
 protected:
  // Runs one copy, then the removal that follows a committed row. The expectation holds the
  // deletion rule: only a successful move whose source was found, and which is neither the
  // destination itself nor kept beside a present file, asks for deletion. For example, policy 0
  // over a present file gives KeptPresent, so the source stays even with move set.
  CopyResult Copy(const fs::path& importPath, SourceForm form, bool move, int policy,
                  std::string_view songPath, FileOps& ops = RealFileOps()) {
    TSongData song = SampleSong(songPath, "Song");
    ImportTarget target{base.musicPath, ops, resolver};
    CopyResult r = ImportERSCopy(target, importPath, form, move, ReplacePolicyOf(policy), song);
    EXPECT_EQ(r.sourceToRemove, move && r.succeeded() && !r.source.empty() &&
                                    r.step != CopyOutcome::SameFile &&
                                    r.step != CopyOutcome::KeptPresent);
    EXPECT_FALSE(r.sourceRemoved);  // only once the row is committed
    RemoveMovedSource(target, r);
    return r;
  }
  // Shared by every Copy call; the loops assign a new one before each case so no case starts from
  // a resolver an earlier case used.
  PathResolver resolver;
};

// Each case clears both folders, writes the named source below "in" and copies the song path
// \ROCK\SONG.MP3. Only Copied may create ROCK and fill it, and a written source must keep its
// bytes in every case.
TEST_F(ImportCopyTest, SourceFormsFindTheFileAndKeepItsRelativePath) {
  struct Case {
    const char* name;
    SourceForm form;
    const char* sourceFile;  // below the import folder; "" for none
    bool importPathIsFile;
    CopyOutcome step;
  };
  // In "paths, other case on disk" the song path ROCK/SONG.MP3 must find rock/Song.mp3, yet the
  // destination keeps the song path's own spelling.
  const Case cases[] = {
      {"none", SourceForm::None, "", false, CopyOutcome::NotCopied},
      {"flat", SourceForm::Flat, "SONG.MP3", false, CopyOutcome::Copied},
      {"paths", SourceForm::Paths, "ROCK/SONG.MP3", false, CopyOutcome::Copied},
      {"paths, other case on disk", SourceForm::Paths, "rock/Song.mp3", false, CopyOutcome::Copied},
      {"the file itself", SourceForm::TheFile, "any name.mp3", true, CopyOutcome::Copied},
      {"unknown form", SourceForm::Unknown, "SONG.MP3", false, CopyOutcome::UnknownSourceForm},
      {"flat, missing", SourceForm::Flat, "", false, CopyOutcome::SourceMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(in);
    fs::remove_all(base.musicPath);
    fs::create_directories(base.musicPath);
    resolver = PathResolver();
    fs::path source;
    // The test on *c.sourceFile skips the empty name, so the None and missing cases write nothing
    // and leave `source` empty.
    if (*c.sourceFile) source = tmp.Write(fs::path("in") / c.sourceFile, "audio");
    // Made even when no file was written, so the import folder itself exists in every case.
    fs::create_directories(in);

    // TheFile is given the file's own path; every other form is given the import folder.
    CopyResult r = Copy(c.importPathIsFile ? source : in, c.form, false, 0, "\\ROCK\\SONG.MP3");
    EXPECT_EQ(r.step, c.step);
    bool copied = c.step == CopyOutcome::Copied;
    // Outcomes at or before Replaced in enum order count as success.
    EXPECT_EQ(r.succeeded(), c.step <= CopyOutcome::Replaced);
    EXPECT_EQ(ReadAll(Music("ROCK/SONG.MP3")), copied ? "audio" : "");
    EXPECT_EQ(fs::exists(Music("ROCK")), copied);
    if (!source.empty()) {
      EXPECT_EQ(ReadAll(source), "audio");  // a copy keeps its source
    }
  }
}

// With a file present, policies 0 and 1 keep it and policy 2 replaces it; with none present, every
// policy copies. The source goes only when move is set and new bytes were written: policy 2 with
// move leaves "new" and no in/SONG.MP3, while policy 0 with move keeps both files.
TEST_F(ImportCopyTest, PolicyDecidesAboutAPresentFileAndMoveDeletesOnlyAfterACopy) {
  struct Case {
    int policy;
    bool move;
    bool present;
    CopyOutcome step;
    const char* destination;
    bool sourceStays;
  };
  const Case cases[] = {
      {0, false, true, CopyOutcome::KeptPresent, "old", true},
      {1, false, true, CopyOutcome::KeptPresent, "old", true},
      {2, false, true, CopyOutcome::Replaced, "new", true},
      {0, true, true, CopyOutcome::KeptPresent, "old", true},
      {1, true, true, CopyOutcome::KeptPresent, "old", true},
      {2, true, true, CopyOutcome::Replaced, "new", false},
      {0, false, false, CopyOutcome::Copied, "new", true},
      {0, true, false, CopyOutcome::Copied, "new", false},
      {1, true, false, CopyOutcome::Copied, "new", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "policy " << c.policy << " move " << c.move << " present " << c.present);
    fs::remove_all(base.musicPath);
    resolver = PathResolver();
    fs::path source = tmp.Write("in/SONG.MP3", "new");
    // When present is false, the music folder stays removed, so the copy must create it.
    if (c.present) tmp.Write("base/Music/SONG.MP3", "old");

    CopyResult r = Copy(in, SourceForm::Flat, c.move, c.policy, "\\SONG.MP3");
    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(r.sourceRemoved, !c.sourceStays);
    EXPECT_EQ(ReadAll(Music("SONG.MP3")), c.destination);
    EXPECT_EQ(fs::exists(source), c.sourceStays);
    // Exactly one entry in the music folder: no temporary or backup file is left beside SONG.MP3.
    EXPECT_EQ(std::distance(fs::directory_iterator(base.musicPath), {}), 1);
  }
}

// Each case makes one kind of file step fail every time with ENOSPC during a move under policy 2.
// A failed copy or folder step skips the song and keeps the source and any present file. A failed
// link falls back to a copy. A failure after the copy (clearing read-only or deleting the source)
// leaves Copied but keeps the source.
TEST_F(ImportCopyTest, AFailedStepSkipsTheSongAndKeepsEveryFile) {
  struct Case {
    const char* name;
    FileStepKind fails;
    bool present;
    CopyOutcome step;
    bool sourceRemoved;
  };
  const Case cases[] = {
      {"copy into a new file", FileStepKind::CopyFile, false, CopyOutcome::CopyFailed, false},
      {"copy over a present file", FileStepKind::CopyFile, true, CopyOutcome::CopyFailed, false},
      {"link (another file system): copied instead", FileStepKind::LinkFile, false,
       CopyOutcome::Copied, true},
      {"folder", FileStepKind::MakeDir, false, CopyOutcome::FolderNotMade, false},
      {"clearing read-only before the delete", FileStepKind::MakeWritable, false,
       CopyOutcome::Copied, false},
      {"delete of the moved source", FileStepKind::Remove, false, CopyOutcome::Copied, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base.musicPath);
    resolver = PathResolver();
    fs::path source = tmp.Write("in/SONG.MP3", "new");
    if (c.present) tmp.Write("base/Music/ROCK/SONG.MP3", "old");
    test::FaultyFileOps ops;
    ops.FailEvery(c.fails, ENOSPC);
    // A move links the file where it can; a failed copy is one that could not link either.
    if (c.fails == FileStepKind::CopyFile) ops.FailEvery(FileStepKind::LinkFile);

    CopyResult r = Copy(in, SourceForm::Flat, true, 2, "\\ROCK\\SONG.MP3", ops);

    EXPECT_EQ(r.step, c.step);
    // Only CopyFailed carries a cause, the text for ENOSPC; every other case expects an empty one.
    EXPECT_EQ(r.failure.Cause(), c.step == CopyOutcome::CopyFailed ? "нет места на диске" : "");
    EXPECT_EQ(r.sourceRemoved, c.sourceRemoved);
    EXPECT_EQ(fs::exists(source), !c.sourceRemoved);
    // The new bytes must survive somewhere: at the destination when the source was removed,
    // otherwise in the untouched source.
    EXPECT_EQ(ReadAll(c.sourceRemoved ? Music("ROCK/SONG.MP3") : source), "new");
    bool copied = c.step == CopyOutcome::Copied;
    EXPECT_EQ(ReadAll(Music("ROCK/SONG.MP3")), copied ? "new" : c.present ? "old" : "");
    if (fs::exists(Music("ROCK"))) {  // and no half-made file is left
      // The bool converts to 1 or 0: one file after a copy or with a present file, none otherwise.
      EXPECT_EQ(std::distance(fs::directory_iterator(Music("ROCK")), {}), copied || c.present);
    }
  }
}

// Policy 2 with move would replace and delete. Here the source resolves to the destination file,
// through the same path or a directory link, so the test expects SameFile, no removal and
// unchanged bytes.
TEST_F(ImportCopyTest, SourceThatIsTheDestinationIsLeftAlone) {
  fs::path file = tmp.Write("base/Music/ROCK/SONG.MP3", "audio");
  // The same text, and the same file reached through a link to the music folder.
  fs::create_directory_symlink(base.musicPath, tmp / "link");
  for (const fs::path& folder : {base.musicPath, tmp / "link"}) {
    SCOPED_TRACE(folder);
    CopyResult r = Copy(folder, SourceForm::Paths, true, 2, "\\ROCK\\SONG.MP3");
    EXPECT_EQ(r.step, CopyOutcome::SameFile);
    EXPECT_FALSE(r.sourceRemoved);
    EXPECT_EQ(ReadAll(file), "audio");
  }
  // A lower-case song path reaching the file itself must also count as the same file.
  CopyResult r = Copy(file, SourceForm::TheFile, true, 2, "\\rock\\song.mp3");
  EXPECT_EQ(r.step, CopyOutcome::SameFile);
  EXPECT_EQ(ReadAll(file), "audio");
}

// The paths climb out of the music folder, name a drive, hold a "." segment or a colon, or are
// empty. Each is tried with all four forms and must end UnsafePath, with every file below tmp
// unchanged between the two snapshots.
TEST_F(ImportCopyTest, UnsafeSongPathsTouchNothing) {
  tmp.Write("in/ROCK/SONG.MP3", "audio");
  tmp.Write("in/SONG.MP3", "audio");
  tmp.Write("victim.mp3", "keep me");
  auto before = Snapshot(tmp.path());
  for (const char* path : {"\\..\\victim.mp3", "\\..\\..\\victim.mp3", "..\\victim.mp3",
                           "\\ROCK\\..\\..\\..\\victim.mp3", "C:\\victim.mp3",
                           "\\ROCK\\.\\SONG.MP3", "\\ROCK:SONG.MP3", ""}) {
    for (SourceForm form :
         {SourceForm::None, SourceForm::Flat, SourceForm::Paths, SourceForm::TheFile}) {
      SCOPED_TRACE(testing::Message() << path << " form " << static_cast<int>(form));
      // TheFile gets an existing file, so the refusal cannot come from a missing source.
      CopyResult r = Copy(form == SourceForm::TheFile ? in / "SONG.MP3" : in, form, true, 2, path);
      EXPECT_EQ(r.step, CopyOutcome::UnsafePath);
      EXPECT_FALSE(r.succeeded());
    }
  }
  EXPECT_EQ(Snapshot(tmp.path()), before);
}

// Each case puts a symbolic link in place of one folder or file. A link resolving outside its tree
// must be refused with "elsewhere" unchanged; one staying inside is followed and the move
// completes.
TEST_F(ImportCopyTest, LinksLeadingOutOfTheirFolderAreRefusedAndLinksWithinFollowed) {
  struct Case {
    const char* name;
    const char* link;    // made below tmp
    const char* target;  // what it points to, below tmp
    SourceForm form;
    CopyOutcome step;
  };
  const Case cases[] = {
      {"music folder's sub-folder leads out", "base/Music/ROCK", "elsewhere", SourceForm::Flat,
       CopyOutcome::UnsafePath},
      {"source file leads out", "in/SONG.MP3", "elsewhere/SONG.MP3", SourceForm::Flat,
       CopyOutcome::UnsafePath},
      {"source folder leads out", "in/ROCK", "elsewhere", SourceForm::Paths,
       CopyOutcome::UnsafePath},
      {"music folder's sub-folder leads within", "base/Music/ROCK", "base/Music/REAL",
       SourceForm::Flat, CopyOutcome::Copied},
      {"source file leads within", "in/SONG.MP3", "in/REAL/SONG.MP3", SourceForm::Flat,
       CopyOutcome::Copied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* d : {"in", "base/Music", "elsewhere"}) fs::remove_all(tmp / d);
    resolver = PathResolver();
    tmp.Write("elsewhere/SONG.MP3", "outside");
    tmp.Write("in/REAL/SONG.MP3", "new");
    // When the case links in/SONG.MP3 itself, no plain file may be there first, since
    // create_symlink fails on an existing name.
    if (std::string_view(c.link) != "in/SONG.MP3") tmp.Write("in/SONG.MP3", "new");
    // Target of the within-music link case.
    fs::create_directories(tmp / "base/Music/REAL");
    fs::create_directories((tmp / c.link).parent_path());
    fs::create_symlink(tmp / c.target, tmp / c.link);
    auto outside = Snapshot(tmp / "elsewhere");

    CopyResult r = Copy(in, c.form, true, 2, "\\ROCK\\SONG.MP3");

    EXPECT_EQ(r.step, c.step);
    EXPECT_EQ(Snapshot(tmp / "elsewhere"), outside);  // neither written nor deleted
    if (c.step == CopyOutcome::Copied) {
      EXPECT_EQ(ReadAll(Music("ROCK/SONG.MP3")), "new");
      EXPECT_TRUE(r.sourceRemoved);
    }
  }
}

// A hard link at the destination stands for a move that linked the file and stopped before
// deleting the source. A copy over it sees one file under two names and reports SameFile. A move
// then ends as Copied and removes only the source name, so the audio stays at the destination.
TEST_F(ImportCopyTest, AMoveCutOffAfterItsLinkIsCompletedByTheNextRun) {
  fs::path source = tmp.Write("in/SONG.MP3", "audio");
  fs::create_directories(Music("ROCK"));
  fs::create_hard_link(source, Music("ROCK/SONG.MP3"));
  // A copy leaves both names; a move deletes the source only.
  CopyResult r = Copy(in, SourceForm::Flat, false, 0, "\\ROCK\\SONG.MP3");
  EXPECT_EQ(r.step, CopyOutcome::SameFile);
  EXPECT_TRUE(fs::exists(source));
  r = Copy(in, SourceForm::Flat, true, 0, "\\ROCK\\SONG.MP3");
  EXPECT_EQ(r.step, CopyOutcome::Copied);
  EXPECT_TRUE(r.sourceRemoved);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(ReadAll(Music("ROCK/SONG.MP3")), "audio");
}

}  // namespace
}  // namespace kvx::test
