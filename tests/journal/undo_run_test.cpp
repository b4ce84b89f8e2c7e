// Undo's decisions, one import of one song undone after the world changed in one way: what goes
// back, what stays, and why. A song's file and its row stay or go together.

#include "run/undo_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "import/esr_import.h"
#include "import/import_fixture.h"
#include "journal/run_list.h"
#include "support/faulty_file_ops.h"

namespace kvx::test {
namespace {

class UndoRunTest : public ImportFixture {
 protected:
  // Imports the song \POP\C.MP3 from in/POP/C.MP3 ("c") over a present file and row ("old")
  // when `replace`.
  void Import(bool move, bool replace) {
    if (replace) {
      AddRow(SampleSong("\\POP\\C.MP3", "old"));
      tmp.Write("base/Music/POP/C.MP3", "old");
    }
    tmp.Write("in/POP/C.MP3", "c");
    WriteEsr(in / "x.esr", {{1, SampleSong("\\POP\\C.MP3", "by the run", 2)}}, 1, 1);
    ImportOptions options;
    options.Move = move;
    options.Policy = replace ? ReplacePolicy::ReplaceFileAndRow : ReplacePolicy::KeepFileAndRow;
    ASSERT_EQ(ImportFromEsr(base, in, "x.esr", options, front).imported, 1);
  }

  UndoReport Undo(bool dryRun, FileOps& ops = RealFileOps()) {
    UndoOptions options;
    options.dryRun = dryRun;
    return UndoRun(tmp / "base", ListRuns(tmp / "base").at(0).id, options, ops);
  }

  void EditRow() {
    auto table = OpenSongTable(base.songTablePath);
    ASSERT_TRUE(table->First() && table->Locate("\\POP\\C.MP3"));
    table->Edit();
    table->SetText("FName", "edited");
    table->Post();
  }
};

// Why the report left `what` (a song path or a file), or nullopt when it did not leave it.
std::optional<std::string> LeftBecause(const UndoReport& report, const std::string& what) {
  for (const UndoStep& step : report.steps)
    if (step.action == UndoAction::Left && step.what == what) return step.why;
  return std::nullopt;
}

TEST_F(UndoRunTest, EachChangeSinceTheRunDecidesWhatGoesBack) {
  struct Case {
    const char* name;
    bool move, replace;
    std::function<void()> change;
    std::optional<std::string> file;    // the music folder's file after the undo; nullopt: gone
    std::optional<std::string> title;   // the row's title after the undo; nullopt: no row
    std::optional<std::string> source;  // in/POP/C.MP3 after the undo; nullopt: none
    const char* fileLeft;               // why the file stays; nullptr when it is not left
    const char* rowLeft;                // why the row stays; nullptr when it is not left
  };
  const char* kNotBack = "исходный файл не возвращён";
  const char* kRowStays = "файл песни остаётся: исходный файл не возвращён";
  const std::vector<Case> cases = {
      {"a copy, nothing changed", false, false, [] {}, std::nullopt, std::nullopt, "c", nullptr,
       nullptr},
      {"a move, nothing changed", true, false, [] {}, std::nullopt, std::nullopt, "c", nullptr,
       nullptr},
      {"a replacing move, nothing changed", true, true, [] {}, "old", "old", "c", nullptr, nullptr},
      {"a copy whose file was changed since", false, false,
       [&] { tmp.Write("base/Music/POP/C.MP3", "edited"); }, "edited", std::nullopt, "c",
       "изменён после запуска", nullptr},
      {"a copy whose row was changed since", false, false, [&] { EditRow(); }, "c", "edited", "c",
       "строка песни изменена после запуска", "строка изменена после запуска"},
      {"a move whose source folder is gone", true, false, [&] { fs::remove_all(in / "POP"); }, "c",
       "by the run", std::nullopt, kNotBack, kRowStays},
      {"a move with another file in its source's place", true, false,
       [&] { tmp.Write("in/POP/C.MP3", "the user's own"); }, "c", "by the run", "the user's own",
       kNotBack, kRowStays},
      {"a replacing move whose source folder is gone", true, true,
       [&] { fs::remove_all(in / "POP"); }, "c", "by the run", std::nullopt, kNotBack, kRowStays},
  };
  for (const Case& c : cases) {
    for (bool dryRun : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (dryRun ? ", dry run" : ""));
      fs::remove_all(tmp / "base");
      fs::remove_all(in);
      CreateSongBase(tmp / "base");
      Import(c.move, c.replace);
      c.change();
      const auto before = Snapshot(tmp.path());

      const UndoReport report = Undo(dryRun);

      const std::string file = Music("POP/C.MP3").string();
      EXPECT_EQ(LeftBecause(report, file),
                c.fileLeft ? std::optional<std::string>(c.fileLeft) : std::nullopt);
      EXPECT_EQ(LeftBecause(report, "\\POP\\C.MP3"),
                c.rowLeft ? std::optional<std::string>(c.rowLeft) : std::nullopt);
      for (const UndoStep& step : report.steps) EXPECT_TRUE(step.ok) << step.what;
      if (dryRun) {
        EXPECT_EQ(Snapshot(tmp.path()), before) << "a dry run changes nothing";
        continue;
      }
      const fs::path source = in / "POP" / "C.MP3";
      EXPECT_EQ(fs::exists(Music("POP/C.MP3")) ? std::optional(ReadAll(Music("POP/C.MP3")))
                                               : std::nullopt,
                c.file);
      EXPECT_EQ(fs::exists(source) ? std::optional(ReadAll(source)) : std::nullopt, c.source);
      const std::optional<TSongData> row = Row("\\POP\\C.MP3");
      EXPECT_EQ(row ? std::optional(row->Title.str()) : std::nullopt, c.title);
    }
  }
}

TEST_F(UndoRunTest, AStepThatFailsSaysWhyAndTheFileStays) {
  Import(false, false);
  FaultyFileOps faulty;
  faulty.FailEvery(FileStepKind::Remove, EACCES);

  const UndoReport report = Undo(false, faulty);

  const std::string file = Music("POP/C.MP3").string();
  bool named = false;
  for (const UndoStep& step : report.steps) {
    if (step.what != file) continue;
    named = true;
    EXPECT_FALSE(step.ok);
    EXPECT_EQ(step.why, "не удалось: доступ запрещен");
  }
  EXPECT_TRUE(named) << "the failed removal is reported";
  EXPECT_EQ(ReadAll(Music("POP/C.MP3")), "c");
}

}  // namespace
}  // namespace kvx::test
