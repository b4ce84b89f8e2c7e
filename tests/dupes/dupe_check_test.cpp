/*
 * Exercises DupeCheck against a base holding two songs, one.mp3 and two.mp3. Each test builds the
 * check with Check() only after any cache warming, so the check starts from whatever the base's
 * sound cache holds. Incoming sounds come from SoundPrefetch or SoundReader and are passed to
 * Check with their index among the incoming. The tests cover matches in the base and among earlier
 * incoming files, songs brought into the base joining the cache, and base songs missing from the
 * cache being read on demand.
 */
#include "dupes/dupe_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/song_base.h"
#include "dupes/acoustic_print.h"
#include "dupes/music_clips.h"
#include "dupes/sound_front_end.h"
#include "dupes/sound_reader.h"
#include "support/song_rows.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

class DupeCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test compares fingerprints, so all of them are skipped when fingerprinting is not
    // available.
    if (!AcousticPrintsAvailable()) GTEST_SKIP() << kNoAcousticPrintsText;
    CreateSongBase(base_.path());
    base_.Write("Music/A/one.mp3", ReadAll(Clips().song1At192));
    base_.Write("Music/A/two.mp3", ReadAll(Clips().song2));
    // Song paths are stored upper-case with backslashes, relative to the Music folder the files
    // were written into.
    AddSongs(base_.path(), {{"One", "\\A\\ONE.MP3", "Band", "Rock", 45000},
                            {"Two", "\\A\\TWO.MP3", "Band", "Rock", 45000}});
  }
  std::unique_ptr<DupeCheck> Check() {
    // The table is reopened on each call and kept in table_, so it lives as long as the fixture
    // and the check built on it.
    table_ = OpenSongTable(SongTablePathOf(base_.path().string()));
    return std::make_unique<DupeCheck>(base_.path(), base_ / "Music", *table_, front_);
  }
  // Reads the base's sounds into its cache, as kvx dupes does.
  void WarmCache() {
    BaseSounds(base_.path(), base_ / "Music").Update({"\\A\\ONE.MP3", "\\A\\TWO.MP3"}, front_);
  }

  TempFolder base_, incoming_;
  GaugeFrontEnd front_;
  std::unique_ptr<SongTable> table_;
};

TEST_F(DupeCheckTest, FindsIncomingSongsInTheBaseAndAmongThemselves) {
  WarmCache();
  const auto check = Check();
  EXPECT_EQ(check->unknown(), 0u);
  const std::vector<fs::path> files = {
      incoming_.Write("retagged.mp3", std::string("ID3\3\0\0\0\0\0\x10", 10) +
                                          std::string(16, '\0') + ReadAll(Clips().song1At192)),
      Clips().song1At128,
      Clips().song3,
      incoming_.Write("three-again.mp3", ReadAll(Clips().song3)),
      Clips().otherTune,
      Clips().song1Later};
  SoundPrefetch prefetch(files);
  std::vector<std::optional<DupeFound>> found;
  // Passing i as the incoming index lets later files match earlier ones: file 3, a copy of song3,
  // is reported against incoming 2.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto sound = prefetch.Take(i);
    ASSERT_TRUE(sound);
    found.push_back(check->Check(i, *sound));
  }
  ASSERT_TRUE(found[0]);
  EXPECT_TRUE(found[0]->inBase);
  EXPECT_EQ(found[0]->songPath, "\\A\\ONE.MP3");
  EXPECT_EQ(found[0]->kind, SoundMatchKind::SameFile);
  ASSERT_TRUE(found[1]);
  EXPECT_EQ(found[1]->songPath, "\\A\\ONE.MP3");
  EXPECT_EQ(found[1]->kind, SoundMatchKind::SameRecording);
  // song3 is neither in the base nor among earlier incoming files, so it has no match.
  EXPECT_FALSE(found[2]);
  ASSERT_TRUE(found[3]);
  EXPECT_FALSE(found[3]->inBase);
  EXPECT_EQ(found[3]->incoming, 2u);
  EXPECT_EQ(found[3]->kind, SoundMatchKind::SameFile);
  // otherTune shares song 1's key, chords, tempo and drums but not its tune, so it matches
  // nothing.
  EXPECT_FALSE(found[4]);
  // In the base as well as among the incoming: the base comes first.
  ASSERT_TRUE(found[5]);
  EXPECT_TRUE(found[5]->inBase);
}

TEST_F(DupeCheckTest, SongsBroughtInJoinTheCache) {
  WarmCache();
  const auto check = Check();
  SoundReader reader;
  const fs::path file = base_.Write("Music/C/three.mp3", ReadAll(Clips().song3));
  const auto sound = reader.Read(file);
  ASSERT_TRUE(sound);
  // Before Brought, the new file's sound matches nothing in the base.
  EXPECT_FALSE(check->Check(0, *sound));
  check->Brought("\\C\\THREE.MP3", file, *sound);
  ASSERT_TRUE(check->Flush());
  BaseSounds sounds(base_.path(), base_ / "Music");
  // A fresh BaseSounds reads the cache file that Flush wrote; a Known state with an equal sound
  // shows the song was not read again.
  const SoundsUpdate later = sounds.Update({"\\C\\THREE.MP3"}, front_, false);
  ASSERT_EQ(later.songs[0].state, SoundState::Known);
  EXPECT_EQ(*later.songs[0].sound, *sound);
}

TEST_F(DupeCheckTest, ASongTheCacheLacksIsFoundOnceRead) {
  const auto check = Check();
  // Without WarmCache neither base song is cached, so both are unknown and the first Check cannot
  // find song1At320.
  EXPECT_EQ(check->unknown(), 2u);
  SoundReader reader;
  const auto incoming = reader.Read(Clips().song1At320);
  ASSERT_TRUE(incoming);
  EXPECT_FALSE(check->Check(0, *incoming));
  const SoundsUpdate read = check->ReadUnknown(front_);
  EXPECT_EQ(read.read, 2u);
  EXPECT_EQ(check->unknown(), 0u);
  // After ReadUnknown reads the two sounds, the same incoming sound, now checked as index 1, is
  // found as one.mp3.
  const auto found = check->Check(1, *incoming);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->inBase);
  EXPECT_EQ(found->songPath, "\\A\\ONE.MP3");
}

}  // namespace
}  // namespace kvx::test
