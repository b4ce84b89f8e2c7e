// Many kvx processes writing one song table at once, readers among them: every row a writer
// reports is there as reported, no row is there that none reported, and the table always reads.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/paradox/paradox_journal.h"
#include "base/paradox/pxlib_reader.h"
#include "fileops/file_lock.h"
#include "support/run_kvx.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ConcurrentStoreCli : public ::testing::TestWithParam<const char*> {
 protected:
  static constexpr int kWriters = 40;
  static constexpr int kPaths = 20;  // two writers per path: one adds the row, one rewrites it
  static constexpr int kRounds = 3;

  std::string base() const { return (temp_ / "base").string(); }
  TempFolder temp_;
};

TEST_P(ConcurrentStoreCli, ManyWritersAtOnceLoseNoRowAndReportTruly) {
  ASSERT_EQ(RunKvx({"base", "create", base(), "--format", GetParam()}).exitCode, 0);
  std::map<std::string, std::set<std::string>> titles;  // each stored path: the titles stored
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<KvxCall> calls;
    std::vector<std::string> paths;
    for (int i = 0; i < kWriters; ++i) {
      const std::string path =
          "\\R" + std::to_string(round) + "\\S" + std::to_string(i % kPaths) + ".MP3";
      const std::string title = "T" + std::to_string(round) + "-" + std::to_string(i);
      calls.push_back({{"base", "store", base(), "--policy", "1", "--json"},
                       json{{"Path", path}, {"Title", title}}.dump()});
      paths.push_back(path);
      if (i % 8 == 0) calls.push_back({{"base", "songs", base(), "--json"}, ""});
    }
    const std::vector<KvxResult> results = RunKvxAtOnce(calls);

    std::map<std::string, std::multiset<std::string>> outcomes;
    std::size_t writer = 0;
    for (std::size_t c = 0; c < calls.size(); ++c) {
      const KvxResult& r = results[c];
      EXPECT_EQ(r.exitCode, 0) << "writers wait for each other, readers always read: " << r.err;
      if (calls[c].args[1] != "store") continue;
      const std::string& path = paths[writer++];
      if (r.exitCode != 0) continue;
      const json out = json::parse(r.out);
      outcomes[path].insert(out["outcome"].get<std::string>());
      titles[path].insert(json::parse(calls[c].input)["Title"].get<std::string>());
    }
    for (const auto& [path, told] : outcomes)
      EXPECT_EQ(told.count("added"), 1u)
          << path << ": one writer added the row, the others found it";

    const KvxResult listed = RunKvx({"base", "songs", base(), "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::map<std::string, std::vector<std::string>> rows;
    for (const json& row : json::parse(listed.out))
      rows[row["Path"].get<std::string>()].push_back(row["Title"].get<std::string>());
    std::set<std::string> reported, present;
    for (const auto& [path, stored] : titles) reported.insert(path);
    for (const auto& [path, stored] : rows) present.insert(path);
    EXPECT_EQ(present, reported) << "every reported row is there and no other";
    for (const auto& [path, stored] : rows) {
      EXPECT_EQ(stored.size(), 1u) << path;
      EXPECT_TRUE(titles[path].count(stored.front())) << path << " holds " << stored.front();
    }
  }
  if (std::string(GetParam()) == "paradox") {
    const PxlibTable read = ReadWithPxlib(temp_ / "base" / "BaseSong.db");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.rows.size(), static_cast<std::size_t>(kRounds * kPaths));
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ConcurrentStoreCli, ::testing::Values("paradox", "sqlite"));

// The rollback journal beside a Paradox table belongs to a writer for as long as that writer holds
// the table: a reader waits for it instead of putting the journal's bytes back.
TEST(ParadoxJournalCli, AReaderWaitsForALiveWriterAndLeavesItsJournal) {
  TempFolder temp;
  const std::string base = (temp / "base").string();
  ASSERT_EQ(RunKvx({"base", "create", base, "--format", "paradox"}).exitCode, 0);
  ASSERT_EQ(
      RunKvx({"base", "store", base}, json{{"Path", "\\A.MP3"}, {"Title", "A"}}.dump()).exitCode,
      0);
  const fs::path table = temp / "base" / "BaseSong.db";
  FileLock writer;
  ASSERT_EQ(writer.Lock(table, LockMode::Exclusive, std::chrono::milliseconds(0)),
            LockResult::Locked);
  // A commit under way: rolled back, this journal would cut the table to its header.
  paradox::Journal journal;
  journal.originalSize = 0x800;
  WriteBytes(paradox::JournalPathOf(table), paradox::EncodeJournal(journal));

  const pid_t reader = StartKvx({"base", "songs", base, "--json"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int status = 0;
  EXPECT_EQ(::waitpid(reader, &status, WNOHANG), 0) << "the reader waits for the writer";
  EXPECT_TRUE(fs::exists(paradox::JournalPathOf(table))) << "a live writer's journal stays";
  // The writer's commit completes.
  fs::remove(paradox::JournalPathOf(table));
  writer.Unlock();
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const KvxResult listed = RunKvx({"base", "songs", base, "--json"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(json::parse(listed.out).size(), 1u);
}

}  // namespace
}  // namespace kvx::test
