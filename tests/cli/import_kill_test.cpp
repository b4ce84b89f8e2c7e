// kvx import-esr killed part-way, and run again: no song is ever lost.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fileops/file_ops.h"
#include "import/import_fixture.h"
#include "journal/run_journal.h"
#include "support/run_kvx.h"
#include "support/tmpfs.h"

namespace kvx::test {
namespace {

using Clock = std::chrono::steady_clock;

class ImportKillTest : public ImportFixture {
 protected:
  static constexpr int kSongs = 600;

  static std::string SongPath(int i) {
    return "\\D" + std::to_string(i % 7) + "\\SONG" + std::to_string(i) + ".MP3";
  }
  static std::string Audio(int i) {
    return "audio " + std::to_string(i) + std::string(static_cast<std::size_t>(1000 + i * 7), 'x');
  }
  fs::path Source(int i) const {
    return in / ("D" + std::to_string(i % 7)) / ("SONG" + std::to_string(i) + ".MP3");
  }
  fs::path Destination(int i) const {
    return base.musicPath / ("D" + std::to_string(i % 7)) / ("SONG" + std::to_string(i) + ".MP3");
  }

  // A fresh base and an exchange folder of kSongs songs with their files by their paths.
  void Prepare() {
    fs::remove_all(baseDir);
    fs::remove_all(in);
    CreateSongBase(baseDir);
    base.songTablePath = SongTablePathOf(baseDir.string());
    base.musicPath = baseDir / "Music";
    std::vector<std::pair<int, TSongData>> songs;
    for (int i = 0; i < kSongs; ++i) {
      songs.emplace_back(i + 1, SampleSong(SongPath(i), "Song " + std::to_string(i), i));
      tmp.Write(Source(i).lexically_relative(tmp.path()), Audio(i));
    }
    WriteEsr(in / "x.esr", songs, 1, kSongs);
  }

  std::vector<std::string> Args(bool move) const {
    std::vector<std::string> args{KVX_BINARY,       "import-esr", (in / "x.esr").string(), "--base",
                                  baseDir.string(), "--music",    base.musicPath.string()};
    if (move) args.push_back("--move");
    return args;
  }

  // Every song's file is at its source or in the music folder with its row, byte for byte, and
  // nothing under a song's name is cut off. `complete`: every song is in, and a move left no
  // source and no temporary file behind.
  void ExpectNothingLost(bool move, bool complete) {
    auto table = OpenSongTable(base.songTablePath);
    for (int i = 0; i < kSongs; ++i) {
      SCOPED_TRACE(SongPath(i));
      bool atSource = fs::exists(Source(i)), inMusic = fs::exists(Destination(i));
      bool row = table->First() && table->Locate(SongPath(i));
      if (atSource) {
        EXPECT_EQ(ReadAll(Source(i)), Audio(i));
      }
      if (inMusic) {
        EXPECT_EQ(ReadAll(Destination(i)), Audio(i));
      }
      EXPECT_TRUE(atSource || (inMusic && row));
      if (complete) {
        EXPECT_TRUE(inMusic && row);
        EXPECT_EQ(atSource, !move);
      }
    }
    if (!complete) return;
    for (const auto& e : fs::recursive_directory_iterator(base.musicPath))
      EXPECT_FALSE(IsTemporaryName(e.path().filename().string())) << e.path();
  }

  // The lines of every journal of the base.
  std::size_t JournalLines() const {
    std::size_t lines = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(RunsFolderOf(baseDir), ec))
      if (e.path().extension() == ".jsonl") {
        const std::string text = ReadAll(e.path());
        lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
      }
    return lines;
  }

  // Kills the process once the journals hold more than `lines` lines; true when it was killed
  // before it ended.
  bool KilledAfterLines(pid_t pid, std::size_t lines) const {
    for (auto until = Clock::now() + std::chrono::seconds(20);
         Clock::now() < until && JournalLines() <= lines;)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
  }

  fs::path baseDir = tmp / "base";
};

TEST_F(ImportKillTest, AKilledImportLosesNothingAndTheNextRunCompletesIt) {
  // In memory where it can: a kill is no power cut, and a busy disk would only slow the test.
  Tmpfs memory(tmp / "memory", "64m");
  if (memory.mounted()) {
    in = tmp / "memory" / "in";
    baseDir = tmp / "memory" / "base";
  }
  // How long a whole run takes, so that the kills land inside one.
  Prepare();
  auto start = Clock::now();
  std::vector<std::string> args = Args(true);
  ASSERT_EQ(RunKvx(std::vector<std::string>(args.begin() + 1, args.end())).exitCode, 0);
  auto whole = Clock::now() - start;
  ExpectNothingLost(true, true);

  struct Kill {
    double at;  // of the whole run's time
    int signal;
    bool move;
  };
  const Kill kills[] = {{0.1, SIGKILL, true}, {0.3, SIGKILL, true}, {0.5, SIGTERM, true},
                        {0.7, SIGKILL, true}, {0.9, SIGKILL, true}, {0.2, SIGKILL, false},
                        {0.6, SIGKILL, false}};
  for (const Kill& k : kills) {
    SCOPED_TRACE(testing::Message()
                 << "killed at " << k.at << " signal " << k.signal << " move " << k.move);
    Prepare();
    std::vector<std::string> run = Args(k.move);
    pid_t pid = StartKvx(std::vector<std::string>(run.begin() + 1, run.end()));
    std::this_thread::sleep_for(whole * k.at);
    ::kill(pid, k.signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ExpectNothingLost(k.move, false);

    std::vector<std::string> again = Args(k.move);
    KvxResult r = RunKvx(std::vector<std::string>(again.begin() + 1, again.end()));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectNothingLost(k.move, true);
  }
}

// A run killed part-way leaves a journal from which kvx undo puts every source back and takes
// every file, row and folder of the run out again.
TEST_F(ImportKillTest, AKilledImportIsUndoneFromItsJournalAndAKilledUndoIsRunAgain) {
  Tmpfs memory(tmp / "memory", "64m");
  if (memory.mounted()) {
    in = tmp / "memory" / "in";
    baseDir = tmp / "memory" / "base";
  }
  Prepare();
  const auto sources = Snapshot(in);
  const auto music = Snapshot(base.musicPath);
  // Killed once its journal shows the first batch's sources deleted, whatever the machine's speed.
  const std::vector<std::string> run = Args(true);
  ASSERT_TRUE(KilledAfterLines(StartKvx({run.begin() + 1, run.end()}), 2 * kSongs))
      << "the run ended before the kill; nothing to test";

  KvxResult runs = RunKvx({"runs", "--base", baseDir.string()});
  ASSERT_NE(runs.out.find("не завершён"), std::string::npos) << runs.out;
  const std::string id = runs.out.substr(0, runs.out.find(' '));
  const std::vector<std::string> undo{"undo", id, "--base", baseDir.string()};
  // The undo killed part-way through its files, after its rows.
  const std::size_t imported = JournalLines();
  EXPECT_TRUE(KilledAfterLines(StartKvx(undo), imported + imported / 3))
      << "the undo was not killed";
  KvxResult again = RunKvx(undo);
  // On a slow build the kill can land after the undo's last step; the run is then undone already
  // and a second undo is refused. Either way everything is back.
  if (again.err.find("уже отменён") == std::string::npos) {
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out.find("оставлен"), std::string::npos) << again.out;
  }
  EXPECT_EQ(Snapshot(in), sources);
  EXPECT_EQ(Snapshot(base.musicPath), music);
  EXPECT_EQ(OpenSongTable(base.songTablePath)->RowCount(), 0);
}

// A base on a file system too small for every song: the songs that do not fit keep their
// sources, and every song that lost its source has its file and its row. The check before the
// run counts bytes, which fit; the whole pages each small file takes do not, so the file system
// fills part-way through.
TEST_F(ImportKillTest, AFullFileSystemLosesNothing) {
  fs::path small = tmp / "small";
  Tmpfs full(small, "2300k");
  if (!full.mounted()) GTEST_SKIP() << "no small file system can be mounted here (needs root)";
  baseDir = small / "base";
  Prepare();
  std::vector<std::string> args = Args(true);
  KvxResult r = RunKvx(std::vector<std::string>(args.begin() + 1, args.end()));
  ExpectNothingLost(true, false);
  const auto rows = OpenSongTable(base.songTablePath)->RowCount();
  EXPECT_GT(rows, 0) << "stopped before the run: " << r.err;
  EXPECT_LT(rows, kSongs) << r.out;
}

// A music folder on its own file system that fills part-way: the songs whose copy failed say why,
// and every song is at its source or in the base.
TEST_F(ImportKillTest, ASongWhoseCopyFailsSaysWhy) {
  Prepare();
  Tmpfs full(base.musicPath, "2300k");
  if (!full.mounted()) GTEST_SKIP() << "no small file system can be mounted here (needs root)";
  std::vector<std::string> args = Args(false);
  KvxResult r = RunKvx(std::vector<std::string>(args.begin() + 1, args.end()));
  ExpectNothingLost(false, false);
  EXPECT_NE(r.out.find("(не удалось скопировать файл: нет места на диске)"), std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace kvx::test
