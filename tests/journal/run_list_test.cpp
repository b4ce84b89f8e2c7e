// The runs of a base as kvx runs lists them: only journals that are files of their own, read in
// bounded memory, and a run counts as going only while it holds its journal.

#include "journal/run_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "import/import_fixture.h"
#include "journal/run_journal.h"
#include "support/run_kvx.h"

namespace kvx::test {
namespace {

class RunListTest : public ImportFixture {
 protected:
  // One real run: a song imported.
  std::string ImportOne() {
    tmp.Write("in/A.MP3", "a");
    WriteEsr(in / "x.esr", {{1, SampleSong("\\A.MP3", "A")}}, 1, 1);
    KvxResult r = RunKvx({"import-esr", (in / "x.esr").string(), "--base", baseDir.string(),
                          "--music", base.musicPath.string(), "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return nlohmann::json::parse(r.out).value("run", "");
  }

  KvxResult Kvx(const std::vector<std::string>& args) {
    return RunKvx(args, "", {.memoryBytes = 1ull << 30, .seconds = 60});
  }

  nlohmann::json Runs() {
    KvxResult r = Kvx({"runs", "--base", baseDir.string(), "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? nlohmann::json::parse(r.out)["runs"] : nlohmann::json::array();
  }

  fs::path baseDir = tmp / "base";
  fs::path runs = RunsFolderOf(baseDir);
};

// A pipe, a link to an endless device and a file of one endless line, each named like a journal:
// none is a run, and listing, undoing and pruning neither wait on them nor fill the memory.
TEST_F(RunListTest, EntriesThatAreNoJournalFilesAreNoRuns) {
  const std::string id = ImportOne();
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(::mkfifo((runs / "pipe.jsonl").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", runs / "zero.jsonl");
  {
    std::ofstream endless(runs / "endless.jsonl");
    endless << R"({"type":"run","id":"endless","when":")";
  }
  fs::resize_file(runs / "endless.jsonl", 4ull << 30);  // sparse: no disk taken

  const nlohmann::json listed = Runs();
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["id"], id);
  for (const char* name : {"pipe", "zero", "endless"}) {
    KvxResult undo = Kvx({"undo", name, "--base", baseDir.string()});
    EXPECT_GT(undo.exitCode, 0) << name;
    EXPECT_NE(undo.err.find(name), std::string::npos) << undo.err;
  }
  KvxResult prune = Kvx({"runs", "--base", baseDir.string(), "--prune", "--keep", "0"});
  EXPECT_EQ(prune.exitCode, 0) << prune.err;
  EXPECT_TRUE(fs::exists(fs::symlink_status(runs / "pipe.jsonl")));
  EXPECT_TRUE(fs::exists(fs::symlink_status(runs / "zero.jsonl")));
  EXPECT_EQ(Runs().size(), 0u);
}

// A run goes on while its journal is held open by it, not while some process has its id: a killed
// run's id may be taken by any later process (here this test's own).
TEST_F(RunListTest, ARunGoesOnWhileItHoldsItsJournalNotWhileItsProcessIdLives) {
  ImportOne();
  auto journal = std::make_unique<RunJournal>(baseDir, base.musicPath, "import-esr",
                                              nlohmann::json::object(), RealFileOps());
  const std::string id = journal->id();
  journal->Flush();
  EXPECT_EQ(Runs()[0]["state"], "running");
  KvxResult going = Kvx({"undo", id, "--base", baseDir.string()});
  EXPECT_EQ(going.exitCode, 1);
  EXPECT_NE(going.err.find("ещё идёт"), std::string::npos) << going.err;
  ASSERT_EQ(Kvx({"runs", "--base", baseDir.string(), "--prune", "--keep", "0"}).exitCode, 0);
  ASSERT_EQ(Runs().size(), 1u) << "a run going on is not pruned";

  journal.reset();  // killed: no end line, and its process id still lives

  EXPECT_EQ(Runs()[0]["state"], "unfinished");
  KvxResult undo = Kvx({"undo", id, "--base", baseDir.string()});
  EXPECT_EQ(undo.exitCode, 0) << undo.err;
  ASSERT_EQ(Kvx({"runs", "--base", baseDir.string(), "--prune", "--keep", "0"}).exitCode, 0);
  EXPECT_EQ(Runs().size(), 0u);
}

}  // namespace
}  // namespace kvx::test
