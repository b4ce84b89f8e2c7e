/*
 * Tests SoundIndex, which is filled with Add, prepared with Build and queried with BestMatch or
 * Matches. Pairs of clips check how songs are told apart. A retagged copy is the same file;
 * re-encodes, a later start and a mono version are the same recording; other songs, another tune
 * and silence match nothing. A second test hides one recording among 500 near misses, checks that
 * the song asked about is left out, and checks that a song added after Build is found at once.
 */
#include "dupes/sound_index.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include "base/silent_mp3.h"
#include "dupes/acoustic_print.h"
#include "dupes/music_clips.h"
#include "dupes/print_compare.h"
#include "dupes/sound_reader.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

// An ID3v2.3 tag with one title frame and `padding` zero bytes after it.
std::string Id3v2Tag(const std::string& title, std::size_t padding) {
  std::string frame = "TIT2";
  const std::size_t body = title.size() + 1;
  // The frame header holds a four-byte size, of which only the low two bytes are used, followed by
  // two zero flag bytes; the body counts the zero byte placed before the title.
  frame += std::string{0, 0, static_cast<char>(body >> 8), static_cast<char>(body & 0xFF), 0, 0};
  frame += '\0' + title;
  const std::size_t size = frame.size() + padding;
  std::string tag = "ID3";
  // Version 3, revision 0 and no flags, then the size in four 7-bit groups: 740 becomes 0, 0, 5,
  // 100.
  tag += std::string{3,
                     0,
                     0,
                     static_cast<char>(size >> 21 & 0x7F),
                     static_cast<char>(size >> 14 & 0x7F),
                     static_cast<char>(size >> 7 & 0x7F),
                     static_cast<char>(size & 0x7F)};
  return tag + frame + std::string(padding, '\0');
}

std::string Id3v1Tag(const std::string& title) {
  std::string tag = "TAG" + title;
  // The title is padded with zeros, or cut, to exactly 128 bytes.
  tag.resize(128, '\0');
  return tag;
}

SongSound SoundOf(const fs::path& file) {
  SoundReader reader;
  auto sound = reader.Read(file);
  EXPECT_TRUE(sound) << file;
  // A file that cannot be read fails the test but yields an empty sound, so the remaining cases
  // still run.
  return sound.value_or(SongSound{});
}

TEST(SoundIndexTest, TellsTheSameFileTheSameRecordingAndOtherSongsApart) {
  if (!AcousticPrintsAvailable()) GTEST_SKIP() << kNoAcousticPrintsText;
  const MusicClips& clips = Clips();
  TempFolder temp;
  // The 192 kbit/s file under other tags: an ID3v2 tag with padding in front, ID3v1 behind.
  const fs::path retagged = temp.Write(
      "retagged.mp3", Id3v2Tag("Другое название", 700) + ReadAll(clips.song1At192) + Id3v1Tag("x"));
  const fs::path silentA = temp.Write("silent-a.mp3", MakeSilentMp3(1, 2000));
  const fs::path silentB = temp.Write("silent-b.mp3", MakeSilentMp3(2, 2000));

  using Kind = std::optional<SoundMatchKind>;
  const Kind sameFile = SoundMatchKind::SameFile, sameRecording = SoundMatchKind::SameRecording;
  const struct {
    fs::path a, b;
    Kind expected;
  } cases[] = {
      {clips.song1At192, retagged, sameFile},
      {clips.song1At192, clips.song1At128, sameRecording},
      {clips.song1At192, clips.song1At320, sameRecording},
      {clips.song1At128, clips.song1At320, sameRecording},
      {clips.song1At192, clips.song1Later, sameRecording},
      {clips.song1At128, clips.song1Later, sameRecording},
      {clips.song1At192, clips.song1Mono, sameRecording},
      {clips.song1At192, clips.song2, std::nullopt},
      {clips.song1At192, clips.song3, std::nullopt},
      {clips.song2, clips.song3, std::nullopt},
      {clips.song1At192, clips.otherTune, std::nullopt},
      {clips.song1Later, clips.otherTune, std::nullopt},
      {clips.song1Later, clips.song2, std::nullopt},
      // Silence has no fingerprint, and the two files' frames differ.
      {silentA, silentB, std::nullopt},
  };
  for (const auto& c : cases) {
    const SongSound a = SoundOf(c.a), b = SoundOf(c.b);
    // Each case gets a fresh index holding only a, so b can match nothing but a.
    SoundIndex index;
    index.Add(&a);
    index.Build();
    const auto match = index.BestMatch(b);
    // BestAlignment over shifts from -300 to 300 only feeds the trace, so a failing case shows its
    // error rate.
    const auto best = BestAlignment(a.print, b.print, -300, 300);
    SCOPED_TRACE(c.a.filename().string() + " ~ " + c.b.filename().string() + ": error rate " +
                 (best ? std::to_string(best->errorRate) : std::string("-")));
    ASSERT_EQ(match ? Kind(match->kind) : std::nullopt, c.expected);
    if (c.expected == sameRecording) {
      // A same-recording match must also fall within the index's error-rate threshold.
      EXPECT_LE(match->errorRate, kSameRecordingErrorRate);
    }
  }
}

TEST(SoundIndexTest, FindsTheRecordingAmongManyAndLeavesTheSongItselfOut) {
  if (!AcousticPrintsAvailable()) GTEST_SKIP() << kNoAcousticPrintsText;
  const MusicClips& clips = Clips();
  // A deque keeps its elements in place as more are pushed, so the pointers handed to Add stay
  // valid.
  std::deque<SongSound> sounds;
  for (const fs::path& f : {clips.song2, clips.song3, clips.song1At320, clips.song1At128})
    sounds.push_back(SoundOf(f));
  // Many prints besides, each a shifted and bit-flipped copy of the other songs' items, so that
  // the index's buckets are crowded with near misses.
  for (int n = 0; n < 500; ++n) {
    SongSound other = sounds[static_cast<std::size_t>(n % 2)];
    // Raising audio.low by n + 1 makes each copy's audio differ from its source's.
    other.audio.low += static_cast<std::uint64_t>(n) + 1;
    // The mask flips four bits of every item when n % 8 is 0 to 4, and three bits when it is 5 to
    // 7, as its lowest set bit shifts out.
    for (std::uint32_t& item : other.print) item ^= 0x80402010u >> (n % 8);
    sounds.push_back(other);
  }
  SoundIndex index;
  for (const SongSound& s : sounds) index.Add(&s);
  index.Build();
  // Asked about sounds[2] (song1At320) while leaving index 2 out, the only match must be
  // song1At128 at index 3.
  const auto matches = index.Matches(sounds[2], 2u);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].song, 3u);
  EXPECT_EQ(matches[0].kind, SoundMatchKind::SameRecording);
  // One added after Build is indexed at once.
  const SongSound later = SoundOf(clips.song1Later);
  index.Add(&later);
  const auto again = index.Matches(sounds[2], 2u);
  ASSERT_EQ(again.size(), 2u);
  // Four clips and 500 copies fill indexes 0 to 503, so later takes index 504 and comes last among
  // the matches.
  EXPECT_EQ(again[1].song, index.size() - 1);
}

}  // namespace
}  // namespace kvx::test
