// kvx tag write killed part-way through many files, and run again: every file is always whole,
// its old bytes or its new ones.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/song_data.h"
#include "fileops/file_ops.h"
#include "formats/song_json.h"
#include "support/run_kvx.h"
#include "support/tmpfs.h"
#include "tags/song_tags.h"
#include "tags/tag_bytes.h"

namespace kvx::test {
namespace {

using Clock = std::chrono::steady_clock;

class TagKillTest : public ::testing::Test {
 protected:
  static constexpr int kFiles = 1200;  // more than one batch

  void SetUp() override {
    if (memory_.mounted()) dir_ = tmp_ / "memory" / "songs";
    nlohmann::json songs = nlohmann::json::array();
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "S" + std::to_string(i);
      songs.push_back({{"Title", "Song " + name}, {"Artist", "A"}, {"Path", "\\" + name + ".MP3"}});
      // Some files untagged, the others with old tags of different sizes.
      old_.push_back((i % 3 ? Tag(3, Frame("TIT2", Latin("Old " + name)), i % 50) : "") +
                     Audio(8000 + 7 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(i)));
      files_.push_back((dir_ / (name + ".mp3")).string());
    }
    input_ = tmp_.Write("songs.json", songs.dump());
    Prepare();
    for (int i = 0; i < kFiles; ++i) {
      TSongData song;
      SongFromJson(songs[static_cast<std::size_t>(i)], song);
      auto plan = PlanTagUpdate(files_[i], song, kOptions);
      ASSERT_TRUE(plan);
      new_.push_back(plan->bytes + old_[i].substr(plan->replaces));
    }
  }

  void Prepare() {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int i = 0; i < kFiles; ++i) WriteBytes(files_[i], old_[i]);
  }

  std::vector<std::string> Args() const {
    std::vector<std::string> args = {"tag", "write"};
    args.insert(args.end(), files_.begin(), files_.end());
    args.insert(args.end(), {"--comment", "--tmix"});
    return args;
  }

  // Every file holds its old bytes or its new ones; `complete`: the new ones, no buffer left.
  // Returns how many are new.
  int ExpectWhole(bool complete) {
    int rewritten = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::string bytes = ReadAll(files_[i]);
      const bool isNew = bytes == new_[i];
      rewritten += isNew;
      EXPECT_TRUE(isNew || (!complete && bytes == old_[i])) << files_[i];
    }
    if (complete)
      for (const auto& e : fs::directory_iterator(dir_)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name.back() != '~' && !IsTemporaryName(name)) << name;
      }
    return rewritten;
  }

  static constexpr TagOptions kOptions{true, true};
  TempFolder tmp_;
  Tmpfs memory_{tmp_ / "memory", "64m"};
  fs::path dir_ = tmp_ / "songs";
  fs::path input_;
  std::vector<std::string> files_, old_, new_;
};

TEST_F(TagKillTest, AKilledRewriteLeavesEveryFileWholeAndTheNextRunCompletesIt) {
  // How long a whole run takes, so that the kills land inside one.
  const auto start = Clock::now();
  const KvxResult first = RunKvx(Args(), ReadAll(input_));
  const auto whole = Clock::now() - start;
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ExpectWhole(true);

  for (double at : {0.1, 0.3, 0.5, 0.7, 0.9}) {
    SCOPED_TRACE(testing::Message() << "killed at " << at);
    Prepare();
    pid_t pid = StartKvx(Args(), input_);
    std::this_thread::sleep_for(whole * at);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int rewritten = ExpectWhole(false);
    RecordProperty("rewritten before the kill at " + std::to_string(at), rewritten);

    const KvxResult again = RunKvx(Args(), ReadAll(input_));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    ExpectWhole(true);
  }
}

}  // namespace
}  // namespace kvx::test
