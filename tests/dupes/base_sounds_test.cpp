/*
 * Checks BaseSounds::Update, which turns song paths into files below the Music folder, reads each
 * file's sound, keeps the results in a cache below the base and reports a state for each song.
 * Every Update builds a new BaseSounds, so what one run reports as fromCache must come from the
 * cache on disk. Tests cover cache invalidation by changed bytes or modification time, the reasons
 * a song has no sound, stopping partway and resuming, and a cache that cannot be written.
 */
#include "dupes/base_sounds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <string>
#include <vector>

#include "base/silent_mp3.h"
#include "dupes/acoustic_print.h"
#include "dupes/sound_front_end.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

std::vector<std::string> States(const SoundsUpdate& u) {
  std::vector<std::string> out;
  for (const SongSoundSlot& s : u.songs) out.push_back(SoundStateKey(s.state));
  return out;
}

class BaseSoundsTest : public ::testing::Test {
 protected:
  fs::path music() const { return base_ / "Music"; }
  // Song files of silent frames, each of its own bytes.
  std::vector<std::string> MakeSongs(int count, int first = 0) {
    std::vector<std::string> paths;
    for (int i = first; i < first + count; ++i) {
      base_.Write("Music/Rock/song" + std::to_string(i) + ".mp3",
                  MakeSilentMp3(static_cast<std::uint32_t>(i), 40));
      paths.push_back("\\ROCK\\SONG" + std::to_string(i) + ".MP3");
    }
    return paths;
  }
  SoundsUpdate Update(const std::vector<std::string>& paths, bool read = true,
                      const std::atomic<bool>* stop = nullptr, int threads = 0) {
    // Each run's sounds stay for the test to compare.
    BaseSounds& sounds = runs_.emplace_back(base_.path(), music());
    return sounds.Update(paths, front_, read, stop, threads);
  }

  TempFolder base_;
  GaugeFrontEnd front_;
  std::list<BaseSounds> runs_;
};

TEST_F(BaseSoundsTest, ReadsEachFileOnceAndAgainWhenItChanges) {
  const std::vector<std::string> paths = MakeSongs(6);
  const SoundsUpdate first = Update(paths);
  EXPECT_EQ(first.read, 6u);
  EXPECT_EQ(first.fromCache, 0u);
  EXPECT_TRUE(first.cacheWritten);
  // The front end's gauge is sized to the six songs and ends at six.
  EXPECT_EQ(front_.maximum, 6);
  EXPECT_EQ(front_.positions.back(), 6);
  for (const SongSoundSlot& s : first.songs) {
    ASSERT_EQ(s.state, SoundState::Known);
    EXPECT_EQ(s.sound->printMade, AcousticPrintsAvailable());
    EXPECT_TRUE(s.sound->print.empty());  // silence
  }
  // A fresh BaseSounds reads nothing, so all six come from the cache written by the first run.
  const SoundsUpdate second = Update(paths);
  EXPECT_EQ(second.read, 0u);
  EXPECT_EQ(second.fromCache, 6u);
  EXPECT_EQ(second.songs[2].sound->audio, first.songs[2].sound->audio);

  // Other bytes of the same size, and the same bytes with another time: both read again.
  base_.Write("Music/Rock/song1.mp3", MakeSilentMp3(100, 40));
  const fs::path song2 = base_ / "Music/Rock/song2.mp3";
  // Moving the modification time alone is enough to make the file be read again.
  fs::last_write_time(song2, fs::last_write_time(song2) + std::chrono::seconds(5));
  const SoundsUpdate third = Update(paths);
  EXPECT_EQ(third.read, 2u);
  EXPECT_EQ(third.fromCache, 4u);
  EXPECT_NE(third.songs[1].sound->audio, first.songs[1].sound->audio);
  EXPECT_EQ(third.songs[2].sound->audio, first.songs[2].sound->audio);
}

TEST_F(BaseSoundsTest, SaysWhySongsHaveNoSound) {
  std::vector<std::string> paths = MakeSongs(1);
  // A folder whose name ends in .mp3 resolves but is reported as not-a-file.
  fs::create_directories(music() / "Rock/folder.mp3");
  paths.insert(paths.end(), {"\\ROCK\\GONE.MP3", "\\ROCK\\FOLDER.MP3", "\\..\\OUTSIDE.MP3",
                             "\\ROCK\\SONG0.MP3"});
  // A real file exists where "\\..\\OUTSIDE.MP3" would lead, so an unsafe-path state shows the
  // path was refused, not merely missing.
  base_.Write("outside.mp3", MakeSilentMp3(1, 40));
  const SoundsUpdate u = Update(paths);
  EXPECT_EQ(States(u),
            (std::vector<std::string>{"known", "missing", "not-a-file", "unsafe-path", "known"}));
  // Rows naming the same file share one sound object, so the file is read once.
  EXPECT_EQ(u.songs[4].sound, u.songs[0].sound);  // two rows, one file: read once
  EXPECT_EQ(u.read, 1u);
  // Without reading, songs the cache lacks stay unread.
  std::vector<std::string> more = MakeSongs(2, 1);
  more.insert(more.begin(), paths[0]);
  EXPECT_EQ(States(Update(more, false)),
            (std::vector<std::string>{"known", "not-read", "not-read"}));
}

TEST_F(BaseSoundsTest, AStoppedReadingGoesOnWhereItStopped) {
  const std::vector<std::string> paths = MakeSongs(40);
  EXPECT_EQ(Update({paths.begin(), paths.begin() + 10}).read, 10u);
  // Stopped before any song was read: the ten from before are known, the rest wait.
  std::atomic<bool> stop{true};
  const SoundsUpdate stopped = Update(paths, true, &stop);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.fromCache, 10u);
  EXPECT_EQ(stopped.read, 0u);
  EXPECT_EQ(States(stopped)[10], "not-read");
  EXPECT_EQ(States(stopped)[39], "not-read");

  const SoundsUpdate rest = Update(paths);
  EXPECT_FALSE(rest.stopped);
  EXPECT_EQ(rest.fromCache, 10u);
  // The resumed run reads only the thirty songs the stopped run skipped.
  EXPECT_EQ(rest.read, 30u);
}

TEST_F(BaseSoundsTest, AnUnwritableCacheCostsOnlyTime) {
  const std::vector<std::string> paths = MakeSongs(3);
  // A file where the cache folder should be.
  base_.Write(kSoundCacheFolder, "no folder");
  const SoundsUpdate u = Update(paths);
  EXPECT_FALSE(u.cacheWritten);
  EXPECT_EQ(States(u), (std::vector<std::string>{"known", "known", "known"}));
  // Nothing was cached, so the next run reads all three songs again, yet every song still ends up
  // known.
  EXPECT_EQ(Update(paths).read, 3u);
}

}  // namespace
}  // namespace kvx::test
