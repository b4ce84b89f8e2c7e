// Runs that change a base's files take the base for themselves: a second one is refused before it
// changes anything, so that two runs never undo each other's files.

#include "journal/base_run_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "import/import_fixture.h"
#include "journal/run_journal.h"
#include "support/run_kvx.h"

namespace kvx::test {
namespace {

using ::testing::HasSubstr;

class BaseRunLockTest : public ImportFixture {
 protected:
  // The base's files and rows as kvx shows them, the journals left out.
  std::map<fs::path, std::string> Base() {
    // Every path under the runs folder is dropped, so before-and-after comparisons see only the
    // base's own files and not the journals.
    auto files = Snapshot(baseDir);
    std::erase_if(files, [&](const auto& f) {
      return f.first.string().starts_with(RunsFolderOf(baseDir).string());
    });
    return files;
  }
  std::vector<std::string> Import(bool dryRun) {
    std::vector<std::string> args{
        "import-esr", (in / "x.esr").string(), "--base",   baseDir.string(),
        "--music",    base.musicPath.string(), "--policy", "2"};
    if (dryRun) args.push_back("--dry-run");
    return args;
  }
  std::vector<std::string> Export(bool dryRun) {
    std::vector<std::string> args{"export", "--base", baseDir.string(), "--all",
                                  "--copy", "none",   "--tag-mix"};
    if (dryRun) args.push_back("--dry-run");
    return args;
  }

  fs::path baseDir = tmp / "base";
};

TEST_F(BaseRunLockTest, ASecondRunThatChangesTheBaseIsRefusedWhileTheFirstHoldsIt) {
  for (const char* name : {"A.MP3", "B.MP3"}) WriteTagged(in / name, SampleSong(name, name));
  WriteEsr(in / "x.esr", {{1, SampleSong("\\A.MP3", "A")}, {2, SampleSong("\\B.MP3", "B")}}, 1, 2);
  ASSERT_EQ(RunKvx(Import(false)).exitCode, 0);
  const KvxResult runs = RunKvx({"runs", "--base", baseDir.string(), "--json"});
  // At this point the import is the only run, so the first listed entry is its id.
  const std::string imported = nlohmann::json::parse(runs.out)["runs"].at(0)["id"];
  const std::vector<std::string> undo{"undo", imported, "--base", baseDir.string()};
  {
    // This test process holds the base's lock for the whole block; each RunKvx below starts a
    // separate kvx process, which meets the held lock.
    BaseRunLock held(baseDir);
    const auto before = Base();
    // Each command that would change the base must stop with exit code 3 and the busy message, and
    // must leave Base() exactly as it was.
    for (const auto& args : {Import(false), Export(false), undo}) {
      SCOPED_TRACE(args.front());
      const KvxResult r = RunKvx(args);
      EXPECT_EQ(r.exitCode, 3);
      EXPECT_THAT(r.err, HasSubstr("занята: в ней уже идёт другой запуск"));
      EXPECT_EQ(Base(), before) << "nothing changed";
    }
    std::vector<std::string> undoDry = undo;
    undoDry.push_back("--dry-run");
    // The same three commands with --dry-run succeed while the lock is held, and the check after
    // the loop shows they still change nothing.
    for (const auto& args : {Import(true), Export(true), undoDry}) {
      SCOPED_TRACE(args.front() + " --dry-run");
      const KvxResult r = RunKvx(args);
      EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_EQ(Base(), before);
    // A second holder in this same process is also refused, by a std::runtime_error from the
    // constructor.
    EXPECT_THROW(BaseRunLock{baseDir}, std::runtime_error) << "one holder at a time";
  }
  // The lock is released when the block ends, so a real export now succeeds.
  const KvxResult again = RunKvx(Export(false));
  EXPECT_EQ(again.exitCode, 0) << again.err;
}

}  // namespace
}  // namespace kvx::test
