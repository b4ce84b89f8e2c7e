// kvx dupes on a base whose songs are copies, re-encodes and namesakes of each other.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/song_base.h"
#include "dupes/acoustic_print.h"
#include "dupes/music_clips.h"
#include "dupes/sound_cache.h"
#include "support/run_kvx.h"
#include "support/song_rows.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

using nlohmann::json;

class DupesCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!AcousticPrintsAvailable()) GTEST_SKIP() << kNoAcousticPrintsText;
    CreateSongBase(base_.path());
  }
  // The file of a song path below the music folder.
  fs::path Put(const std::string& file, const std::string& bytes) {
    // Files go under Music so that their paths match the rows' backslashed upper-case paths, such
    // as \A\ONE.MP3 for A/one.mp3.
    return base_.Write("Music/" + file, bytes);
  }
  json Json() {
    // A nonzero exit is reported along with stderr, and the output is parsed regardless.
    const KvxResult r = RunKvx({"dupes", "--base", base_.path().string(), "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out);
  }
  // Each group as its kind followed by its songs' paths.
  static std::vector<std::vector<std::string>> Groups(const json& report) {
    std::vector<std::vector<std::string>> out;
    for (const json& g : report["groups"]) {
      // The kind is put first in each group's list, so comparing nested lists checks kind, order
      // and membership all at once.
      std::vector<std::string> group{g["kind"]};
      for (const json& s : g["songs"]) group.push_back(s["Path"]);
      out.push_back(group);
    }
    return out;
  }

  TempFolder base_;
};

TEST_F(DupesCliTest, GroupsCopiesReencodesAndNamesakes) {
  const MusicClips& clips = Clips();
  const std::string one = ReadAll(clips.song1At192);
  Put("A/one.mp3", one);
  // Under another tag.
  Put("B/one-copy.mp3", std::string("ID3\3\0\0\0\0\0\x20", 10) + std::string(32, 'p') + one);
  Put("B/one-128.mp3", ReadAll(clips.song1At128));
  Put("C/two.mp3", ReadAll(clips.song2));
  Put("C/two-again.mp3", ReadAll(clips.song2));
  Put("C/three.mp3", ReadAll(clips.song3));
  Put("C/tune.mp3", ReadAll(clips.otherTune));
  // Eight rows cover seven files. GONE.MP3 has no file and must be reported unchecked. THREE.MP3
  // is another recording whose " one " and "BAND" differ from One by Band only in spaces and case,
  // so it joins only the title-artist group.
  AddSongs(base_.path(), {{"One", "\\A\\ONE.MP3", "Band", "Rock", 45000},
                          {"One", "\\B\\ONE-COPY.MP3", "Band", "Rock", 45001},
                          {"One", "\\B\\ONE-128.MP3", "Band", "Rock", 45002},
                          {"Two", "\\C\\TWO.MP3", "Другая", "Pop", 45003},
                          {"Two (radio)", "\\C\\TWO-AGAIN.MP3", "Другая", "Pop", 45004},
                          {" one ", "\\C\\THREE.MP3", "BAND", "Rock", 45005},
                          {"Tune", "\\C\\TUNE.MP3", "Band", "Rock", 45006},
                          {"Gone", "\\C\\GONE.MP3", "Band", "Rock", 45007}});

  const json report = Json();
  // The expected lists run same-file, same-recording, then same-title-artist, each with paths in
  // order. The three versions of one appear a second time, alongside THREE.MP3.
  const std::vector<std::vector<std::string>> expected = {
      {"same-file", "\\C\\TWO-AGAIN.MP3", "\\C\\TWO.MP3"},
      {"same-recording", "\\A\\ONE.MP3", "\\B\\ONE-128.MP3", "\\B\\ONE-COPY.MP3"},
      {"same-title-artist", "\\A\\ONE.MP3", "\\B\\ONE-128.MP3", "\\B\\ONE-COPY.MP3",
       "\\C\\THREE.MP3"}};
  EXPECT_EQ(Groups(report), expected);
  // Index 2 of the second group is ONE-COPY.MP3, given the path order; only it carries sameFileAs,
  // and that points at ONE.MP3.
  const json& copy = report["groups"][1]["songs"][2];
  EXPECT_EQ(copy["sameFileAs"], "\\A\\ONE.MP3");
  // 42 is the 10 header bytes plus the 32 filler bytes put in front of one.
  EXPECT_EQ(copy["size"], one.size() + 42);
  EXPECT_EQ(copy["bitRate"], 192);
  EXPECT_NEAR(copy["duration"].get<double>(), kClipSeconds, 0.1);
  EXPECT_EQ(copy["DateAdd"], 45001);
  EXPECT_FALSE(report["groups"][1]["songs"][1].contains("sameFileAs"));
  ASSERT_EQ(report["unchecked"].size(), 1u);
  EXPECT_EQ(report["unchecked"][0]["Path"], "\\C\\GONE.MP3");
  EXPECT_EQ(report["unchecked"][0]["reason"], "missing");
  // Seven files were read: every row except GONE.MP3, whose file is missing.
  EXPECT_EQ(report["read"], 7);

  // The second run's text report; its stderr, checked below, shows that every sound came from the
  // cache written by the first run.
  const KvxResult text = RunKvx({"dupes", "--base", base_.path().string()});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("Группа 1: один и тот же файл\n  \\C\\TWO-AGAIN.MP3"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("Группа 2: одна и та же запись"), std::string::npos);
  EXPECT_NE(
      text.out.find("192 кбит/с  0:22  добавлена 16.03.2023  (тот же файл, что \\A\\ONE.MP3)"),
      std::string::npos);
  EXPECT_NE(text.out.find("Группа 3: то же название и исполнитель, разные записи («Band — One»)"),
            std::string::npos);
  EXPECT_NE(text.out.find("\\C\\GONE.MP3 — файл не найден"), std::string::npos);
  EXPECT_NE(text.err.find("прочитано 0, из кэша 7"), std::string::npos) << text.err;

  // A damaged cache costs reading, never another answer.
  const fs::path cache = base_ / kSoundCacheFolder / kSoundCacheFile;
  std::string bytes = ReadAll(cache);
  // Overwrites 200 bytes starting a third of the way into the cache file. The groups must come out
  // the same, with only the damaged entries' sounds read again.
  for (std::size_t at = bytes.size() / 3; at < bytes.size() / 3 + 200; ++at) bytes[at] = 'x';
  WriteBytes(cache, bytes);
  const json again = Json();
  EXPECT_EQ(Groups(again), expected);
  EXPECT_GT(again["read"].get<int>(), 0);
  EXPECT_LT(again["read"].get<int>(), 7);
}

TEST_F(DupesCliTest, AKilledCheckLosesNoSoundItHadWritten) {
  const std::string two = ReadAll(Clips().song2);
  constexpr int kSongs = 80;
  std::vector<TestSong> rows;
  for (int i = 0; i < kSongs; ++i) {
    // Each file's frames its own, by one byte of its last frame's data.
    std::string bytes = two;
    // Changing the byte 20 from the end makes all 80 files distinct, so no two are the same file,
    // while all stay one recording.
    bytes[bytes.size() - 20] = static_cast<char>(i);
    Put("S/" + std::to_string(i) + ".mp3", bytes);
    rows.push_back({"Song", "\\S\\" + std::to_string(i) + ".MP3", "Band", "Rock", 45000});
  }
  AddSongs(base_.path(), rows);
  const fs::path cache = base_ / kSoundCacheFolder / kSoundCacheFile;
  const pid_t pid = StartKvx({"dupes", "--base", base_.path().string()});
  // Killed once it has written some of what it read.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 20 ms, for up to 60 s, until the cache file exists, so the kill comes after some
  // entries were written; waitpid then reaps the killed process.
  while (!fs::exists(cache) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);

  // The run after the kill must reuse what was cached, read only the rest, and still group all 80
  // files as one recording.
  const json report = Json();
  EXPECT_GT(report["fromCache"].get<int>(), 0);
  EXPECT_EQ(report["fromCache"].get<int>() + report["read"].get<int>(), kSongs);
  ASSERT_EQ(report["groups"].size(), 1u);
  EXPECT_EQ(report["groups"][0]["kind"], "same-recording");
  EXPECT_EQ(report["groups"][0]["songs"].size(), static_cast<std::size_t>(kSongs));
}

}  // namespace
}  // namespace kvx::test
