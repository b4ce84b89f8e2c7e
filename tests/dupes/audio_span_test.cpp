/*
 * Builds files from silent MP3 frames wrapped in ID3v2, ID3v1, APEv2 and Lyrics3 tags, and checks
 * that FindAudioSpan cuts out exactly the frames. When no frames are found, the span is the whole
 * input, or whatever is left after a leading tag. SoundReader is then checked to hash only that
 * span, so tags do not change a song's audio identity.
 */
#include "dupes/audio_span.h"

#include <gtest/gtest.h>

#include <string>

#include "base/silent_mp3.h"
#include "dupes/sound_reader.h"

namespace kvx::test {
namespace {

// ID3v2's syncsafe size holds 7 bits per byte, most significant first; for example, 500 = 3·128 +
// 116 gives 00 00 03 74.
std::string SyncSafe(std::size_t size) {
  return {static_cast<char>(size >> 21 & 0x7F), static_cast<char>(size >> 14 & 0x7F),
          static_cast<char>(size >> 7 & 0x7F), static_cast<char>(size & 0x7F)};
}

// An ID3v2 tag of `body` bytes (frames and padding, not looked into); version 4 with a footer
// when `footer`.
std::string Id3v2(std::size_t body, bool footer = false) {
  // The ten-byte header is "ID3", the major version, a zero revision, a flags byte with 0x10
  // marking a footer, and the size, which counts only the body.
  const std::string size = SyncSafe(body);
  std::string tag = std::string("ID3") + static_cast<char>(footer ? 4 : 3) + '\0' +
                    static_cast<char>(footer ? 0x10 : 0) + size + std::string(body, 'f');
  // The footer repeats the header with "3DI" in place of "ID3", so the tag can also be found from
  // its end.
  if (footer) tag += std::string("3DI") + '\4' + '\0' + '\x10' + size;
  return tag;
}

std::string Id3v1() {
  // Data after "TAG" is padded with spaces to the fixed length of 128 bytes.
  std::string tag = "TAGНазвание";
  tag.resize(128, ' ');
  return tag;
}

std::string Little32(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF),
          static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 24 & 0xFF)};
}

// An APEv2 tag with `items` bytes of items, with its header when `header`.
std::string Ape(std::size_t items, bool header) {
  auto block = [&](bool isHeader) {
    // 0x80000000 says the tag has a header, and 0x20000000 says this block is the header rather
    // than the footer.
    const std::uint32_t flags = (header ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0);
    // Each block is 32 bytes: "APETAGEX", version 2000, a size counting the items plus the footer
    // but not the header, an item count of 1, the flags and 8 zero bytes.
    return std::string("APETAGEX") + Little32(2000) +
           Little32(static_cast<std::uint32_t>(items + 32)) + Little32(1) + Little32(flags) +
           std::string(8, '\0');
  };
  return (header ? block(true) : "") + std::string(items, 'i') + block(false);
}

std::string Lyrics3v2(const std::string& text) {
  const std::string body = "LYRICSBEGIN" + text;
  char size[8];
  // The size is six decimal digits counting "LYRICSBEGIN" and the text; for "ля-ля" it is 11 + 9
  // UTF-8 bytes, giving "000020".
  std::snprintf(size, sizeof size, "%06zu", body.size());
  return body + size + "LYRICS200";
}

TEST(AudioSpanTest, SkipsTheTagsAroundTheFrames) {
  const std::string frames = MakeSilentMp3(7, 20);
  const struct {
    const char* name;
    std::string head, tail;
  } cases[] = {
      {"no tags", "", ""},
      {"ID3v2 with padding", Id3v2(500), ""},
      {"ID3v2.4 with footer", Id3v2(300, true), ""},
      {"two ID3v2 tags", Id3v2(40) + Id3v2(60), ""},
      {"zeros past the tag's size", Id3v2(40) + std::string(333, '\0'), ""},
      {"stray bytes before the first frame", Id3v2(40) + "\xFF\xFBjunk", ""},
      {"ID3v1", "", Id3v1()},
      {"extended ID3v1", "", "TAG+" + std::string(223, 'e') + Id3v1()},
      {"APEv2 with header, then ID3v1", Id3v2(10), Ape(90, true) + Id3v1()},
      {"APEv2 without header", "", Ape(50, false)},
      {"Lyrics3 v2, then ID3v1", "", Lyrics3v2("ля-ля") + Id3v1()},
      {"Lyrics3 v1, then ID3v1", "", "LYRICSBEGINслова LYRICSEND" + Id3v1()},
      {"ID3v2.4 appended with footer", "", Id3v2(70, true)},
      {"a tag claiming more than the file", Id3v2(20).replace(6, 4, "\x7F\x7F\x7F\x7F"), ""},
      {"everything", Id3v2(20, true) + Id3v2(30),
       Ape(10, true) + Lyrics3v2("x") + "TAG+" + std::string(223, 'e') + Id3v1()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = c.head + frames + c.tail;
    MemoryBytes bytes(file);
    const AudioSpan span = FindAudioSpan(bytes);
    // begin and Length must cut out exactly the frames, so nothing of any tag is left on either
    // side.
    EXPECT_EQ(file.substr(span.begin, span.Length()), frames);
    EXPECT_TRUE(span.framesFound);
  }
}

TEST(AudioSpanTest, BytesThatAreNoFramesStayWhole) {
  const struct {
    const char* name;
    std::string file;
    std::uint64_t begin, end;
    bool framesFound;
  } cases[] = {
      {"text", "just some text, no frames", 0, 25, false},
      {"a tag and nothing else", Id3v2(100), 110, 110, false},
      {"a tag whose size runs past the end", Id3v2(100).substr(0, 60), 0, 60, false},
      {"a tag with a size byte over 0x7F", std::string("ID3\3\0\0\0\0\x80\0rest", 14), 0, 14,
       false},
      {"a lone frame header", "\xFF\xFB\x10\xC4", 0, 4, false},
      {"an APE footer claiming more than the file",
       "abc" + Ape(0, false).replace(12, 4, Little32(9999)), 0, 35, false},
      {"empty", "", 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBytes bytes(c.file);
    const AudioSpan span = FindAudioSpan(bytes);
    EXPECT_EQ(span.begin, c.begin);
    EXPECT_EQ(span.end, c.end);
    EXPECT_EQ(span.framesFound, c.framesFound);
  }
}

TEST(AudioSpanTest, TheAudioHashSeesTheFramesAlone) {
  SoundReader reader(false);
  const std::string frames = MakeSilentMp3(3, 30);
  const SongSound plain = reader.FromBytes(frames);
  // The same frames wrapped in tags on both sides must hash exactly like the bare frames.
  const SongSound tagged = reader.FromBytes(Id3v2(200) + frames + Ape(40, true) + Id3v1());
  const SongSound other = reader.FromBytes(MakeSilentMp3(4, 30));
  std::string oneBitOff = frames;
  oneBitOff[frames.size() / 2] ^= 1;
  EXPECT_EQ(plain.audio, tagged.audio);
  EXPECT_EQ(plain.audio.bytes, frames.size());
  EXPECT_NE(plain.audio, other.audio);
  // A single flipped bit in the frames must change the hash.
  EXPECT_NE(plain.audio, reader.FromBytes(oneBitOff).audio);
  // A tag with no frames after it gives an empty audio hash.
  EXPECT_TRUE(reader.FromBytes(Id3v2(20)).audio.Empty());
  // Frames of 104 bytes at 32 kbit/s, 1152 samples at 44.1 kHz each.
  EXPECT_EQ(plain.bitRate, 32000);
  EXPECT_NEAR(plain.duration, 30 * 1152 / 44100.0, 0.01);
  // The reader is built with false, and no acoustic print is made.
  EXPECT_FALSE(plain.printMade);
}

}  // namespace
}  // namespace kvx::test
