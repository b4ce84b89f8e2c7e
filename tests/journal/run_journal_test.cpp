// The journal of an import run, read back: what a replace could not keep is not replaced.

#include "journal/run_journal.h"

#include <gtest/gtest.h>

#include "fileops/recording_file_ops.h"
#include "import/esr_import.h"
#include "import/import_fixture.h"
#include "journal/journal_reader.h"
#include "journal/run_list.h"
#include "support/faulty_file_ops.h"

namespace kvx::test {
namespace {

using RunJournalTest = ImportFixture;

// The import is told to replace A.MP3, but the old file cannot be kept, so neither the file nor
// its row may be replaced.
TEST_F(RunJournalTest, AFileThatCannotBeKeptIsNotReplaced) {
  TSongData a = SampleSong("\\A.MP3", "A", 1);
  AddRow(a);
  tmp.Write("base/Music/A.MP3", "old a");
  tmp.Write("in/A.MP3", "new a");
  WriteEsr(in / "x.esr", {{1, SampleSong("\\A.MP3", "A2", 2)}}, 1, 1);
  FaultyFileOps faults;
  RecordingFileOps ops(faults);
  // The journal's second name for the old file, and its copy of it.
  faults.FailCall(FileStepKind::LinkFile, 1);
  faults.FailCall(FileStepKind::CopyFile, 1);

  ImportReport r =
      ImportFromEsr(base, in, "x.esr", {false, ReplacePolicy::ReplaceFileAndRow}, front, ops);

  ASSERT_EQ(r.songs.size(), 1u);
  // The replace is reported as a failed copy, and the old bytes stay in the music file.
  EXPECT_EQ(r.songs[0].fileStep.step, CopyOutcome::CopyFailed);
  EXPECT_EQ(ReadAll(Music("A.MP3")), "old a");
  bool keepTried = false;
  // No file step may touch the music file. At least one copy must have aimed into the run's kept
  // folder, whose grandparent is the runs folder, showing that keeping was attempted.
  for (const FileStep& step : ops.steps()) {
    EXPECT_NE(step.path, Music("A.MP3")) << DescribeFileStep(step);
    keepTried = keepTried || (step.kind == FileStepKind::CopyFile &&
                              step.path.parent_path().parent_path() == RunsFolderOf(tmp / "base"));
  }
  EXPECT_TRUE(keepTried);
  EXPECT_TRUE(SameSong(*Row("\\A.MP3"), a));
  const std::vector<RunRecord> runs = ReadRuns(tmp / "base");
  ASSERT_EQ(runs.size(), 1u);
  // The run still ends normally, yet its journal holds no entries: any entry read here fails the
  // test.
  EXPECT_TRUE(runs[0].ended());
  JournalReader journal(RunsFolderOf(tmp / "base"), runs[0].id);
  journal.Forward([](const nlohmann::json& entry) { ADD_FAILURE() << entry.dump(); });
}

}  // namespace
}  // namespace kvx::test
