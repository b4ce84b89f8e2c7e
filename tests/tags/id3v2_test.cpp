/*
 * Tests TID3v2, which finds ID3v2 tags in a file or in bytes, reads the texts of versions 3 and 4
 * as CP1251, and rewrites a file's tag as version 3. Each test builds tag bytes with the
 * tag_bytes.h helpers (Tag, Frame, V4Frame, Latin, Utf8 and others) and writes them into a
 * TempFolder. It then loads, edits and saves the tag and compares the file byte for byte with what
 * is expected. A rewrite keeps the frames it does not own, drops padding and replaces the old tag
 * by its stated size. It goes through a buffer file whose steps the failure test breaks one at a
 * time through FaultyFileOps.
 */
#include "tags/id3v2.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/cp1251.h"
#include "fileops/recording_file_ops.h"
#include "support/faulty_file_ops.h"
#include "tag_bytes.h"

namespace kvx {
namespace {

using namespace kvx::test;

// Gives the CP1251 bytes of a UTF-8 literal, which is the form in which TID3v2 takes and returns
// its texts.
std::string Cp(std::string_view utf8) { return Utf8ToCp1251(utf8); }

// Gives each test its own folder, removed with its files when the test ends; Put writes a fresh
// file there, song.mp3 unless another name is given.
class Id3v2Test : public ::testing::Test {
 protected:
  fs::path Put(std::string_view bytes, std::string_view name = "song.mp3") {
    fs::path file = dir_ / name;
    WriteBytes(file, bytes);
    return file;
  }
  TempFolder dir_;
};

// The 22 bytes before the audio are the 10-byte header, whose size field counts the 12 bytes after
// it, and one TIT2 frame of 10 header bytes, the encoding byte 0 and the title; no padding
// follows.
TEST_F(Id3v2Test, WorkedExampleIsWrittenByteForByte) {
  const std::string audio = Audio(300);
  fs::path file = Put(audio);
  TID3v2 tag;
  tag.SetTitle("A");
  ASSERT_TRUE(tag.Save(file));
  const std::string expected(
      "\x49\x44\x33\x03\x00\x00\x00\x00\x00\x0C\x54\x49\x54\x32\x00\x00\x00\x02\x00\x00\x00\x41",
      22);
  EXPECT_EQ(ReadAll(file), expected + audio);
}

// The frame is 10 header bytes, the encoding byte and 19989 characters, 20000 in all. Stated
// syncsafe at seven bits per byte, 20000 = 1·128² + 28·128 + 32 gives 00 01 1C 20. TagSize counts
// the 10-byte header too, hence 20010.
TEST_F(Id3v2Test, LargeTagCarriesSyncsafeSizeAndReadsBack) {
  fs::path file = Put(Audio(100));
  TID3v2 tag;
  tag.SetTitle(std::string(20000 - 11, 'x'));  // one frame of 20000 bytes
  ASSERT_TRUE(tag.Save(file));
  EXPECT_EQ(ReadAll(file).substr(6, 4), std::string("\x00\x01\x1C\x20", 4));
  TID3v2 back;
  ASSERT_TRUE(back.Load(file));
  EXPECT_EQ(back.TagSize(), 20010);
  EXPECT_EQ(back.Title(), tag.Title());
}

// A tag as this program writes it: the ten frames, each once, CP1251 under encoding 0.
TEST_F(Id3v2Test, TenFramesRewriteAsBefore) {
  // Builds the ten frames in a fixed order with every text under encoding 0; the COMM holds
  // language eng and an empty description, and the WXXX holds an empty description before the
  // path.
  const std::string audio = Audio(4000);
  auto tenFrames = [](std::string_view title, std::string_view artist, std::string_view genre,
                      std::string_view comment, std::string_view mix, std::string_view url) {
    return Frame("TIT2", Latin(title)) + Frame("TPE1", Latin(artist)) +
           Frame("TALB", Latin("Album")) + Frame("TRCK", Latin("7")) +
           Frame("TYER", Latin("1999")) + Frame("TCON", Latin(genre)) +
           Frame("COMM", Latin("eng" + B("\0") + std::string(comment))) +
           Frame("TMIX", Latin(mix)) + Frame("PRIV", Latin(B("owner\0data"))) +
           Frame("WXXX", Latin(B("\0") + std::string(url)));
  };
  // The 100 bytes of padding do not come back: the tag expected after the save has none.
  fs::path file =
      Put(Tag(3, tenFrames("Old", "Band", "Pop", "VS=1", "TM=1", "\\OLD.MP3"), 100) + audio);
  TID3v2 tag;
  ASSERT_TRUE(tag.Load(file));
  EXPECT_EQ(tag.PrivateText(), B("owner\0data"));
  tag.SetTitle(Cp("Песня  "));
  // The tab and newline are trimmed like blanks, so the saved TPE1 holds Artist alone, just as the
  // comment and mix text lose their last blank.
  tag.SetArtist("Artist\t\n");
  tag.SetGenre("Rock");
  tag.SetComment("VS=0 VE=0 ");
  tag.SetMixText("TM=1000 VS=0 VE=0 ");
  tag.SetUrl(Cp("\\РОК\\ПЕСНЯ.MP3"));
  EXPECT_EQ(tag.Title(), Cp("Песня"));  // trailing blanks go on assignment
  ASSERT_TRUE(tag.Save(file));
  EXPECT_EQ(ReadAll(file), Tag(3, tenFrames(Cp("Песня"), "Artist", "Rock", "VS=0 VE=0",
                                            "TM=1000 VS=0 VE=0", Cp("\\РОК\\ПЕСНЯ.MP3"))) +
                               audio);

  TID3v2 back;
  ASSERT_TRUE(back.Load(file));
  // Reading the saved file back gives the trimmed values; track 7 comes from the TRCK text that
  // the rewrite kept.
  EXPECT_EQ(std::tuple(back.Title(), back.Artist(), back.Album(), back.Track(), back.Year(),
                       back.Genre(), back.Comment(), back.MixText(), back.Url()),
            std::tuple(Cp("Песня"), "Artist", "Album", 7, "1999", "Rock", "VS=0 VE=0",
                       "TM=1000 VS=0 VE=0", Cp("\\РОК\\ПЕСНЯ.MP3")));
}

// What other programs put in a tag outlives a rewrite byte for byte, and so do the frames of the
// properties the rewrite leaves alone; the frames it writes replace all of their kind.
TEST_F(Id3v2Test, RewriteKeepsEveryFrameItDoesNotWrite) {
  const std::string audio = Audio(3000);
  const std::string picture =
      Frame("APIC", "\x01image/jpeg" + B("\0\x03") + Str(Enc::Utf16Le, u"Обложка") +
                        Terminator(Enc::Utf16Le) + std::string(700, '\xD8'));
  const std::string lyrics = Frame("USLT", CommData(Enc::Utf16Le, "rus", u"", u"Слова\nпесни"));
  const std::string gain =
      Frame("TXXX", TextData(Enc::Utf16Le, u"replaygain_track_gain") + Terminator(Enc::Utf16Le) +
                        Str(Enc::Utf16Le, u"-6.5 dB"));
  const std::string noted = Frame("COMM", CommData(Enc::Utf16Le, "eng", u"Примечание", u"живьём"));
  const std::string userComment = Frame("COMM", CommData(Enc::Utf16Le, "eng", u"", u"Хорошая"));
  const std::string album = Frame("TALB", TextData(Enc::Utf16Le, u"Альбом"));
  const std::string track = Frame("TRCK", Latin("5/12"));
  const std::string privates =
      Frame("PRIV", B("WM/MediaClassPrimaryID\0\xBC}")) + Frame("PRIV", B("Other\0\1\2"));
  const std::string grouped = std::string("GRP1") + Be32(2) + B("\0\x20\x07x");  // a group byte
  const std::string unknown = Frame("XYZ1", std::string(40, '\0'));
  const std::string oldTitles =
      Frame("TIT2", TextData(Enc::Utf16Le, u"Старое")) + Frame("TIT2", Latin("Other"));
  const std::string oldPath = Frame("WXXX", WxxxData(Enc::Utf16Le, u"", "\\OLD.MP3"));
  const std::string homepage = Frame("WXXX", WxxxData(Enc::Cp1251, u"Сайт", "http://x.ru"));
  // Mixes frames of kinds the program writes (two TIT2, TALB, TRCK, a COMM and a WXXX without
  // description, two PRIV) with frames it does not write, followed by 512 bytes of padding.
  fs::path file = Put(Tag(3,
                          picture + oldTitles + lyrics + album + gain + noted + userComment +
                              track + privates + grouped + oldPath + homepage + unknown,
                          512) +
                      audio);

  TID3v2 tag;
  ASSERT_TRUE(tag.Load(file));
  // The COMM without a description is the song's comment; its UTF-16 text comes back as CP1251.
  EXPECT_EQ(tag.Comment(), Cp("Хорошая"));
  tag.SetTitle("T");
  tag.SetArtist("A");
  tag.SetUrl("\\NEW.MP3");
  tag.SetMixText("TM=1");
  ASSERT_TRUE(tag.Save(file));
  // The program's kinds come first in its fixed order: TIT2, TPE1, TMIX and WXXX newly written,
  // and the loaded TALB, TRCK, description-less COMM and both PRIV byte for byte. Every other
  // frame follows in its old order. Both old titles and the old path each give way to one new
  // frame, and the padding is gone.
  const std::string expected =
      Tag(3, Frame("TIT2", Latin("T")) + Frame("TPE1", Latin("A")) + album + track + userComment +
                 Frame("TMIX", Latin("TM=1")) + privates + Frame("WXXX", Latin(B("\0\\NEW.MP3"))) +
                 picture + lyrics + gain + noted + grouped + homepage + unknown) +
      audio;
  EXPECT_EQ(ReadAll(file), expected);

  // With the comment written too, the user's comment gives way to it; the noted one stays.
  ASSERT_TRUE(tag.Load(file));
  tag.SetComment("VS=1");
  ASSERT_TRUE(tag.Save(file));
  const std::string bytes = ReadAll(file);
  // The user's COMM must be gone entirely, not kept beside the new one.
  EXPECT_EQ(bytes.find(userComment), std::string::npos);
  EXPECT_NE(bytes.find(Frame("COMM", Latin("eng" + B("\0") + "VS=1"))), std::string::npos);
  for (const auto& kept : {picture, lyrics, gain, noted, album, track, privates, homepage})
    EXPECT_NE(bytes.find(kept), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - audio.size()), audio);
}

// A version 4 frame in a version 3 tag: a plain size, its flags where version 3 has them, what
// version 3 lacks undone, and texts of encodings 2 and 3 in UTF-16 with a mark.
TEST_F(Id3v2Test, VersionFourFramesAreReheaded) {
  // Version 4 states a frame's size syncsafe and version 3 as a plain big-endian number; both
  // helpers put the two flag bytes after the size and the data after them.
  auto v4 = [](std::string_view id, std::string_view flags, std::string_view data) {
    return std::string(id) + Syncsafe(static_cast<std::uint32_t>(data.size())) +
           std::string(flags) + std::string(data);
  };
  auto v3 = [](std::string_view id, std::string_view flags, std::string_view data) {
    return std::string(id) + Be32(static_cast<std::uint32_t>(data.size())) + std::string(flags) +
           std::string(data);
  };
  const std::string none = B("\0\0");
  const std::string big(200, 'p');  // a size whose syncsafe and plain forms differ
  struct Case {
    const char* name;
    std::string frame;     // in the version 4 tag
    std::string expected;  // in the version 3 tag; empty when it is left out
  };
  // In version 4, format flag 0x40 is group, 0x08 compression, 0x04 encryption, 0x02
  // unsynchronisation and 0x01 data length. In version 3, 0x80 is compression, 0x40 encryption and
  // 0x20 group, and the status flags sit one bit higher. So 0x70 becomes 0xE0 and 0x40 becomes
  // 0x20. A compressed frame's syncsafe length of 300 moves in front as a plain 32-bit number.
  // With 0x45, the group byte 07 and the method byte 81 swap into version 3's order and the data
  // length is dropped.
  const std::vector<Case> cases = {
      {"UTF-8 text", v4("TALB", none, Utf8("Альбом")),
       v3("TALB", none, TextData(Enc::Utf16Le, u"Альбом"))},
      {"UTF-8 values and terminator", v4("TPE2", none, Utf8("A" + B("\0") + "Б" + B("\0"))),
       v3("TPE2", none,
          B("\1\xFF\xFE"
            "A\0\0\0\xFF\xFE\x11\x04\0\0"))},
      {"UTF-16BE text", v4("TIT3", none, TextData(Enc::Utf16BeNoMark, u"Ёж")),
       v3("TIT3", none, TextData(Enc::Utf16Le, u"Ёж"))},
      {"encoding 0 stays", v4("TCOM", none, Latin(Cp("Автор"))),
       v3("TCOM", none, Latin(Cp("Автор")))},
      {"user text", v4("TXXX", none, Utf8("gain" + B("\0") + "-6 dB")),
       v3("TXXX", none, TextData(Enc::Utf16Le, u"gain") + B("\0\0") + Str(Enc::Utf16Le, u"-6 dB"))},
      {"lyrics", v4("USLT", none, Utf8("rus" + B("\0") + "Слова")),
       v3("USLT", none, CommData(Enc::Utf16Le, "rus", u"", u"Слова"))},
      {"picture description",
       v4("APIC", none, Utf8("image/png" + B("\0\x03") + "Обложка" + B("\0") + big)),
       v3("APIC", none,
          "\x01image/png" + B("\0\x03") + Str(Enc::Utf16Le, u"Обложка") + B("\0\0") + big)},
      {"URL description, not the URL", v4("WXXX", none, Utf8("Сайт" + B("\0") + "http://x")),
       v3("WXXX", none, WxxxData(Enc::Utf16Le, u"Сайт", "http://x"))},
      {"binary frame", v4("GEOB", none, big), v3("GEOB", none, big)},
      {"status flags move up", v4("TSSE", B("\x70\0"), Latin("x")),
       v3("TSSE", B("\xE0\0"), Latin("x"))},
      {"unsynchronisation undone", v4("PRIV", B("\0\x02"), B("o\0\xFF\0\xE0\xFF\0\0")),
       v3("PRIV", none, B("o\0\xFF\xE0\xFF\0"))},
      {"data length dropped", v4("TPE3", B("\0\x01"), Syncsafe(2) + Latin("x")),
       v3("TPE3", none, Latin("x"))},
      {"group kept", v4("TPE4", B("\0\x40"), B("\x09") + Latin("x")),
       v3("TPE4", B("\0\x20"), B("\x09") + Latin("x"))},
      {"compressed: its length goes in front", v4("TOPE", B("\0\x09"), Syncsafe(300) + "zz"),
       v3("TOPE", B("\0\x80"), Be32(300) + "zz")},
      {"encrypted and grouped: reordered",
       v4("TOLY", B("\0\x45"), B("\x07\x81") + Syncsafe(5) + "ee"),
       v3("TOLY", B("\0\x60"), B("\x81\x07") + "ee")},
      {"invalid UTF-8 kept as it is", v4("TOAL", none, Utf8("\xC0\xAF")),
       v3("TOAL", none, Utf8("\xC0\xAF"))},
      {"compressed without its length: left out", v4("TOFN", B("\0\x08"), "zz"), ""},
      {"too short for its flags: left out", v4("TOWN", B("\0\x01"), "ab"), ""},
      {"nothing behind its flags: left out", v4("TSRC", B("\0\x01"), Syncsafe(0)), ""},
  };
  // Each case stands before a version 4 TIT2 in a version 4 tag with 20 bytes of padding. Setting
  // the artist makes the save rewrite it as version 3, with TIT2 and TPE1 first and the converted
  // frame after them, or absent when expected is empty. For example, undoing unsynchronisation
  // turns o 00 FF 00 E0 FF 00 00 into o 00 FF E0 FF 00.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = Put(Tag(4, c.frame + V4Frame("TIT2", Latin("T")), 20) + Audio(100));
    TID3v2 tag;
    ASSERT_TRUE(tag.Load(file));
    tag.SetArtist("A");
    ASSERT_TRUE(tag.Save(file));
    EXPECT_EQ(
        ReadAll(file),
        Tag(3, Frame("TIT2", Latin("T")) + Frame("TPE1", Latin("A")) + c.expected) + Audio(100));
  }
  // A tag whose header marks every frame unsynchronised.
  fs::path file = Put(Tag(4, V4Frame("TIT2", B("\x01\xFF\0\xFE\x41\0")), 0, 0x80) + Audio(10));
  // With the header's 0x80 flag, the FF 00 inside the frame is undone, leaving encoding 1, the
  // little-endian mark and A; the saved version 3 tag has no such flag and holds the frame as
  // undone.
  TID3v2 tag;
  ASSERT_TRUE(tag.Load(file));
  EXPECT_EQ(tag.Title(), "A");
  ASSERT_TRUE(tag.Save(file));
  EXPECT_EQ(ReadAll(file), Tag(3, Frame("TIT2", B("\x01\xFF\xFE\x41\0"))) + Audio(10));
}

// A URL of blanks trims to empty, so no WXXX is written. The tag's size of 12 covers the TIT2
// frame alone: 10 header bytes, the encoding byte and T.
TEST_F(Id3v2Test, EmptyPropertiesLeaveTheirFramesOut) {
  fs::path file = Put(Audio(10));
  TID3v2 tag;
  tag.SetTitle("T");
  tag.SetUrl("   ");
  ASSERT_TRUE(tag.Save(file));
  const std::string bytes = ReadAll(file);
  EXPECT_EQ(bytes.find("WXXX"), std::string::npos);
  EXPECT_EQ(bytes.substr(6, 4), Syncsafe(12));
}

// One tag to read and the properties it should give; fields that are left out stay empty and the
// track stays 0.
struct ReadCase {
  const char* name;
  std::string file;
  std::string title{}, artist{}, comment{}, genre{};
  std::uint8_t track = 0;
};

TEST_F(Id3v2Test, ReadsTagsOfOtherWriters) {
  const std::string picture = B("\0image/jpeg\0\x03\0") + std::string(300, '\xAB');
  const std::string v3Ext = Be32(6) + std::string(6, '\0');
  const std::string v4Ext = Syncsafe(6) + std::string("\x01\x00", 2);
  // A COMM counts as the song's comment only when its description is empty, whatever its language.
  // Among the four comments, the later rus three replaces eng one, while abc and d are
  // descriptions, so three is read. In the padding case, five zero bytes end the frame walk, so
  // the TPE1 behind them is never read.
  const std::vector<ReadCase> cases = {
      {"v3 Latin", Tag(3, Frame("TIT2", Latin("Title")) + Frame("TPE1", Latin("Band"))), "Title",
       "Band"},
      {"v3 UTF-16", Tag(3, Frame("TIT2", Utf16Le(u"Песня") + std::string(2, '\0'))), Cp("Песня")},
      {"v4 UTF-16", Tag(4, V4Frame("TIT2", Utf16Le(u"Песня"))), Cp("Песня")},
      {"v4 UTF-8", Tag(4, V4Frame("TIT2", Utf8("Песня"))), Cp("Песня")},
      {"v3 UTF-8", Tag(3, Frame("TIT2", Utf8("Ж!"))), Cp("Ж!")},
      {"odd UTF-16 byte", Tag(3, Frame("TIT2", Utf16Le(u"AB") + "C")), "ABC"},
      {"char outside CP1251", Tag(3, Frame("TIT2", Utf16Le(u"a\u4E2Db"))), "a?b"},
      {"v4 picture before title",
       Tag(4, V4Frame("APIC", picture) + V4Frame("TIT2", Utf8("T")) + V4Frame("TPE1", Utf8("A")),
           50),
       "T", "A"},
      {"v4 with plain sizes",
       Tag(4, Frame("APIC", picture) + Frame("TXXX", std::string(200, 'x')) +
                  Frame("TIT2", Latin("T"))),
       "T"},
      {"v3 unknown frames first",
       Tag(3, Frame("APIC", picture) + Frame("XYZ1", std::string(1000, '\0')) +
                  Frame("TPE1", Latin("A"))),
       "", "A"},
      {"v3 extended header", Tag(3, v3Ext + Frame("TIT2", Latin("T")), 0, 0x40), "T"},
      {"v4 extended header", Tag(4, v4Ext + V4Frame("TIT2", Utf8("T")), 0, 0x40), "T"},
      {"last frame wins", Tag(3, Frame("TIT2", Latin("one")) + Frame("TIT2", Latin("two"))), "two"},
      {"long frame read whole", Tag(3, Frame("TIT2", Latin(std::string(199, 'L')))),
       std::string(199, 'L')},
      {"comment with a description is not the song's",
       Tag(3, Frame("COMM", Latin(std::string("engabc\0hello", 12)))), "", "", ""},
      {"the last comment without a description",
       Tag(3, Frame("COMM", Latin(B("eng\0one"))) + Frame("COMM", Latin(B("engabc\0two"))) +
                  Frame("COMM", Latin(B("rus\0three"))) + Frame("COMM", Latin(B("XXXd\0four")))),
       "", "", "three"},
      {"genre and track", Tag(3, Frame("TCON", Latin("(17)Rock")) + Frame("TRCK", Latin("5/12"))),
       "", "", "", "Rock", 5},
      {"empty frame keeps nothing", Tag(3, Frame("TIT2", "") + Frame("TPE1", Latin("A"))), "", "A"},
      {"walk stops at padding",
       Tag(3, Frame("TIT2", Latin("T")) + std::string(5, '\0') + Frame("TPE1", Latin("A"))), "T"},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.file + Audio(64);
    const fs::path file = Put(bytes);
    // Every case is read both by Load from the file and by Parse from the same bytes; both must
    // give the same result.
    for (bool fromBytes : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fromBytes ? ", from bytes" : ", from the file"));
      TID3v2 tag;
      ASSERT_TRUE(fromBytes ? tag.Parse(bytes) : tag.Load(file));
      EXPECT_TRUE(tag.Found());
      EXPECT_EQ(tag.Title(), c.title);
      EXPECT_EQ(tag.Artist(), c.artist);
      EXPECT_EQ(tag.Comment(), c.comment);
      EXPECT_EQ(tag.Genre(), c.genre);
      EXPECT_EQ(tag.Track(), c.track);
    }
  }
}

// Load fails under 10 bytes. A version 2.2 tag is found with its size of 18 (10 + 8), yet none of
// its frames is read. A tag stating more than the file holds is found with size 0.
TEST_F(Id3v2Test, TagsNotReadAsFrames) {
  struct Case {
    const char* name;
    std::string bytes;
    bool loads, found;
    int version, size;
  };
  const std::string v3 = Tag(3, Frame("TIT2", Latin("T")));
  std::string pastEnd = v3;
  pastEnd[9] = 100;  // states more than the file holds
  const std::vector<Case> cases = {
      {"no tag", Audio(500), true, false, 0, 0},
      {"five bytes", B("ID3\x03\x00"), false, false, 0, 0},
      {"empty file", "", false, false, 0, 0},
      {"version 2.2", Tag(2, B("TT2\x00\x00\x02\x00T")), true, true, 2, 18},
      {"size past the end", pastEnd, true, true, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = Put(c.bytes);
    TID3v2 tag;
    EXPECT_EQ(tag.Load(file), c.loads);
    EXPECT_EQ(tag.Found(), c.found);
    EXPECT_EQ(tag.MajorVersion(), c.version);
    EXPECT_EQ(tag.TagSize(), c.size);
    EXPECT_EQ(tag.Title(), "");
  }
  TID3v2 tag;
  EXPECT_FALSE(tag.Load(dir_ / "missing.mp3"));
  EXPECT_FALSE(tag.Load(dir_.path()));
  const fs::path pipe = dir_ / "pipe.mp3";  // must not wait for a writer
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  // A directory or a FIFO gives nothing to load, and a save onto the FIFO fails as well.
  EXPECT_FALSE(tag.Load(pipe));
  tag.SetTitle("T");
  EXPECT_FALSE(tag.Save(pipe));
}

// Track numbers run from 0 to 255 and anything else reads as 0: 5/12 gives 5 and surrounding
// blanks are ignored, but 256, a sign, text or a blank inside gives 0. A genre loses its leading
// parenthesised numbers, so (17)Rock becomes Rock, though the blank after (1)(2) stays while the
// blanks around Pop go.
TEST(Id3v2Text, TrackAndGenreCleanUps) {
  const std::vector<std::pair<std::string, int>> tracks = {
      {"5/12", 5}, {"300", 0}, {"x", 0},  {"007", 7},  {" 12 ", 12},         {"255", 255},
      {"256", 0},  {"", 0},    {"-3", 0}, {"5 /1", 0}, {"99999999999999", 0}};
  for (const auto& [text, n] : tracks) EXPECT_EQ(TrackNumberOf(text), n) << text;
  const std::vector<std::pair<std::string, std::string>> genres = {
      {"(17)Rock", "Rock"}, {"(17)", ""}, {" Pop ", "Pop"}, {"(1)(2) Jazz", " Jazz"}, {"", ""}};
  for (const auto& [text, name] : genres) EXPECT_EQ(GenreNameOf(text), name) << text;
}

// Only the last extension counts, in any letter case, and only where it ends the name; a folder
// named .mp3 does not make the file inside it an MP3.
TEST(Id3v2Text, Mp3NamesOnly) {
  EXPECT_TRUE(HasMp3Extension("a/song.Mp3"));
  EXPECT_TRUE(HasMp3Extension(".mp3"));
  EXPECT_FALSE(HasMp3Extension("song.mp3.bak"));
  EXPECT_FALSE(HasMp3Extension("song.mp"));
  EXPECT_FALSE(HasMp3Extension("dir.mp3/song"));
}

// kept is how much of the old file must remain behind the new tag. It is 0 when the whole old tag
// is replaced, even one stated as 4096 bytes mostly of padding, and the whole old tag when its
// stated size runs past the end of the file. pastEnd[6] = 1 adds 2^21 to the syncsafe size, far
// beyond the file.
TEST_F(Id3v2Test, OldTagIsReplacedAsMeasured) {
  const std::string audio = Audio(2000);
  struct Case {
    const char* name;
    std::string old;
    std::size_t kept;  // bytes of the old file behind the new tag
  };
  const std::string padded = Tag(3, Frame("TIT2", Latin("T")) + std::string(1000 - 11, 'Q'));
  std::string pastEnd = Tag(3, Frame("TIT2", Latin("T")));
  pastEnd[6] = 1;
  const std::vector<Case> cases = {
      {"no tag", "", 0},
      {"4096 stated, 1000 used", Tag(3, Frame("TIT2", Latin("T")), 4096 - 11), 0},
      {"version 2.2", Tag(2, B("TT2\x00\x00\x02\x00T")), 0},
      {"size past the end", pastEnd, pastEnd.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = Put(c.old + audio);
    TID3v2 tag;
    tag.Load(file);
    tag.SetTitle("New");
    ASSERT_TRUE(tag.Save(file));
    // substr starts where the kept part of the old file begins: kept 0 keeps only the audio, and
    // kept equal to the old tag's length keeps that tag too.
    const std::string expected = *tag.RenderTag() + (c.old + audio).substr(c.old.size() - c.kept);
    EXPECT_EQ(ReadAll(file), expected);
    EXPECT_FALSE(fs::exists(BufferNameOf(file)));
  }
}

// A .bak name is no MP3 and is refused with the file untouched; a missing file and a 5-byte file
// fail too, the tiny one leaving no buffer behind.
TEST_F(Id3v2Test, SaveRefusesWhatItCannotRewrite) {
  TID3v2 tag;
  tag.SetTitle("T");
  fs::path bak = Put(B("ID3\x03\x00\x00\x00\x00\x00\x00") + Audio(50), "song.mp3.bak");
  const std::string before = ReadAll(bak);
  EXPECT_FALSE(tag.Save(bak));
  EXPECT_EQ(ReadAll(bak), before);
  EXPECT_FALSE(tag.Save(dir_ / "missing.mp3"));
  fs::path tiny = Put("12345", "tiny.mp3");
  EXPECT_FALSE(tag.Save(tiny));
  EXPECT_EQ(ReadAll(tiny), "12345");
  EXPECT_FALSE(fs::exists(BufferNameOf(tiny)));
}

// The file is read-only and a buffer from an earlier run lies beside it. The save still succeeds
// and replaces that buffer. It leaves the file writable by its owner with group read kept, and
// never touches Song.Mp3~.
TEST_F(Id3v2Test, ReadOnlyFileAndLeftoverBuffer) {
  fs::path file = Put(Audio(100), "Song.Mp3");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  WriteBytes(BufferNameOf(file), "left over");
  WriteBytes(dir_ / "Song.Mp3~", "the user's own");
  TID3v2 tag;
  tag.SetTitle("T");
  ASSERT_TRUE(tag.Save(file));
  EXPECT_EQ(ReadAll(file), *tag.RenderTag() + Audio(100));
  EXPECT_FALSE(fs::exists(BufferNameOf(file)));
  EXPECT_EQ(ReadAll(dir_ / "Song.Mp3~"), "the user's own");
  const auto perms = fs::status(file).permissions();
  EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
  EXPECT_NE(perms & fs::perms::group_read, fs::perms::none);
}

TEST_F(Id3v2Test, FailureAtAnyStepLeavesOneWholeFile) {
  const std::string original = Tag(3, Frame("TIT2", Latin("Old")), 20) + Audio(70000);
  TID3v2 tag;
  tag.SetTitle("New");
  // The old tag spans 44 bytes: 10 of header, 14 of TIT2 (10 header bytes, the encoding byte and
  // Old) and 20 of padding. So the rewritten file is the new tag followed by what came after those
  // bytes.
  const std::string rewritten = *tag.RenderTag() + original.substr(10 + 14 + 20);
  const std::vector<FileStepKind> order = {FileStepKind::MakeWritable, FileStepKind::Remove,
                                           FileStepKind::WriteBuffer, FileStepKind::Flush,
                                           FileStepKind::Rename};
  // failAt counts steps from 1; failAt 6 lies past all five steps, so nothing fails and the save
  // must succeed.
  for (std::size_t failAt = 1; failAt <= order.size() + 1; ++failAt) {
    SCOPED_TRACE(failAt);
    fs::path file = Put(original);
    WriteBytes(BufferNameOf(file), "left over");
    test::FaultyFileOps faults;
    RecordingFileOps ops(faults);
    faults.FailStep(failAt);
    const bool saved = tag.Save(file, ops);
    EXPECT_EQ(saved, failAt > order.size());
    EXPECT_EQ(ReadAll(file), saved ? rewritten : original);
    // A failure before the leftover buffer is removed leaves it; no new one is left behind.
    EXPECT_EQ(fs::exists(BufferNameOf(file)), failAt <= 2);
    // The steps up to the failing one; after it only the new buffer is removed.
    for (std::size_t i = 0; i < order.size() && i < failAt; ++i)
      EXPECT_EQ(ops.steps()[i].kind, order[i]);
    // When the flush or the rename fails, the new buffer has already been written and is removed
    // as the last step.
    if (failAt > 3 && failAt <= order.size()) {
      EXPECT_EQ(ops.steps().back().kind, FileStepKind::Remove);
    }
  }
}

// Damaged and cut-off tags: every one loads without crashing and reads nothing from outside
// the file; the sanitizer build turns a stray read into a failure.
TEST_F(Id3v2Test, DamagedTagsNeverCrash) {
  const std::string picture = B("\0image/png\0\x03\0") + std::string(130, '\x89');
  // Six well-formed tags covering UTF-16 and UTF-8 text, pictures, extended headers (one stating a
  // huge size), whole-tag unsynchronisation and version 4 frame flags.
  const std::vector<std::string> sound = {
      Tag(3,
          Frame("TIT2", Utf16Le(u"Песня")) + Frame("APIC", picture) +
              Frame("COMM", Latin(std::string("eng\0c", 5))) + Frame("TRCK", Latin("1")),
          16),
      Tag(4,
          V4Frame("APIC", picture) + V4Frame("TIT2", Utf8("Песня")) +
              V4Frame("WXXX", Utf8(std::string("\0\\A.MP3", 7))),
          0, 0),
      Tag(4, Syncsafe(12) + std::string(8, '\x7F') + V4Frame("TPE1", Utf8("x")), 0, 0x40),
      Tag(3, Be32(0xFFFFFFF0) + std::string(6, 'E') + Frame("TPE1", Latin("x")), 0, 0x40),
      Tag(3,
          Frame("COMM", CommData(Enc::Utf16Le, "eng", u"d", u"Текст")) +
              Frame("WXXX", WxxxData(Enc::Utf16Le, u"", "\\A.MP3")) +
              Frame("TXXX", TextData(Enc::Utf16Le, u"k") + B("\0\0") + Str(Enc::Utf16Le, u"v")),
          0, 0x80),
      Tag(4, "TIT2" + Syncsafe(8) + B("\0\x43\x07") + Syncsafe(3) + Utf8("Ж") + "TPE1" +
                 Syncsafe(4) + B("\0\x02\x01\xFF\0\xFE") +
                 V4Frame("APIC", Utf8("i/p" + B("\0\x03") + "д" + B("\0") + "\x89\x89")) +
                 V4Frame("COMM", CommData(Enc::Utf16BeNoMark, "eng", u"", u"Б"))),
  };
  std::vector<std::string> damaged;
  // From each good tag this makes every prefix, plus every byte from the fourth on set in turn to
  // four values; starting at the fourth keeps ID3 intact, so the damaged tag is still found.
  for (const auto& good : sound) {
    for (std::size_t len = 0; len <= good.size(); ++len) damaged.push_back(good.substr(0, len));
    for (std::size_t pos = 3; pos < good.size(); ++pos) {
      if (good[pos] == '\x89') continue;  // inside the picture nothing is looked at
      for (char b : {'\x00', '\x7F', '\x80', '\xFF'}) {
        std::string bad = good;
        bad[pos] = b;
        damaged.push_back(bad);
      }
    }
  }
  // Frames stating sizes far beyond the tag, and texts cut inside a UTF-8 sequence, a UTF-16 unit
  // or a byte-order mark.
  damaged.push_back(Tag(3, "TIT2" + Be32(0xFFFFFFFF) + B("\0\0abc")));
  damaged.push_back(Tag(4, "TIT2" + Syncsafe(0x0FFFFFFF) + B("\0\0abc")));
  damaged.push_back(Tag(4, B("TIT2\xFF\xFF\xFF\xFF\0\0\x03\xE2\x82")));
  damaged.push_back(Tag(4, "TIT2" + Be32(3) + B("\0\0\x03\xD0")));
  damaged.push_back(Tag(3, "TIT2" + Be32(2) + B("\0\0\x01\xFF")));
  damaged.push_back(Tag(3, "TIT2" + Be32(4) + B("\0\0\x01\xFF\xFE")));

  fs::path file = dir_ / "damaged.mp3";
  for (const auto& bytes : damaged) {
    WriteBytes(file, bytes);
    TID3v2 tag;
    // Load succeeds exactly when the file holds the 10 header bytes, and the tag size it reports
    // never exceeds the file.
    ASSERT_EQ(tag.Load(file), bytes.size() >= 10);
    EXPECT_LE(tag.TagSize(), static_cast<std::int32_t>(bytes.size()));
    // The same bytes in memory read the same.
    TID3v2 parsed;
    ASSERT_EQ(parsed.Parse(bytes), bytes.size() >= 10);
    ASSERT_EQ(std::tuple(parsed.Found(), parsed.TagSize(), parsed.Title(), parsed.Artist(),
                         parsed.Comment(), parsed.Track(), parsed.Url()),
              std::tuple(tag.Found(), tag.TagSize(), tag.Title(), tag.Artist(), tag.Comment(),
                         tag.Track(), tag.Url()));
    // What a rewrite keeps reads as it did.
    tag.SetGenre("G");
    // Setting a genre makes rendering necessary, and it must succeed for every damaged input and
    // read back with the same properties.
    const auto rendered = tag.RenderTag();
    ASSERT_TRUE(rendered);
    TID3v2 again;
    ASSERT_TRUE(again.Parse(*rendered + "audio"));
    ASSERT_EQ(
        std::tuple(again.Title(), again.Artist(), again.Comment(), again.Track(), again.Url()),
        std::tuple(tag.Title(), tag.Artist(), tag.Comment(), tag.Track(), tag.Url()));
  }
}

// Each frame by its own structure and encoding byte, in either version; what cannot be decoded
// is no text at all.
TEST(Id3v2Frames, EachKindInEachEncoding) {
  struct Case {
    const char* name;
    std::string frameId;
    std::string data;
    std::string expected;  // the property; empty when it cannot be read
  };
  const std::string song = Cp("Песня");
  const std::string path = Cp("\\РОК\\ПЕСНЯ.MP3");
  // Five encodings times six frames: a title with and without its terminator, and a comment and a
  // path each with and without a description, where a description means the frame gives no
  // property.
  std::vector<Case> cases;
  for (auto [name, e] : {std::pair{"CP1251", Enc::Cp1251},
                         {"UTF-16LE", Enc::Utf16Le},
                         {"UTF-16 with the big-endian mark", Enc::Utf16Be},
                         {"UTF-16BE", Enc::Utf16BeNoMark},
                         {"UTF-8", Enc::Utf8}}) {
    cases.push_back({name, "TIT2", TextData(e, u"Песня"), song});
    cases.push_back({name, "TIT2", TextData(e, u"Песня") + Terminator(e), song});
    cases.push_back({name, "COMM", CommData(e, "eng", u"", u"TM=1 Песня"), Cp("TM=1 Песня")});
    cases.push_back({name, "COMM", CommData(e, "eng", u"Заметка", u"TM=1"), ""});
    cases.push_back({name, "WXXX", WxxxData(e, u"", path), path});
    cases.push_back({name, "WXXX", WxxxData(e, u"Сайт", "http://x"), ""});
  }
  // Text that cannot be decoded, such as UTF-16 without its mark, a lone surrogate, overlong UTF-8
  // or an encoding byte above 3, reads as empty rather than partly. A character outside CP1251
  // becomes ?, one per character even for a surrogate pair.
  const std::vector<Case> more = {
      {"a list of values", "TPE1",
       TextData(Enc::Utf16Le, u"A") + B("\0\0") + Str(Enc::Utf16Le, u"B"), B("A\0B")},
      {"outside CP1251", "TIT2", TextData(Enc::Utf16Le, u"a\u4E2Db\U0001F600"), "a?b?"},
      {"UTF-8 mark", "TIT2",
       Utf8("\xEF\xBB\xBF"
            "T"),
       "T"},
      {"an empty description in UTF-16 without its mark", "COMM",
       B("\x01"
         "eng\0\0") +
           Str(Enc::Utf16Le, u"x"),
       "x"},
      {"zero bytes for a language", "COMM", B("\0\0\0\0\0TM=1"), "TM=1"},
      {"UTF-16 without a mark", "TIT2", B("\x01T\0"), ""},
      {"a lone surrogate", "TIT2", B("\x01\xFF\xFE\x00\xD8T\0"), ""},
      {"malformed UTF-8", "TIT2", Utf8("\xD0T"), ""},
      {"overlong UTF-8", "TIT2", Utf8("\xC0\xAF"), ""},
      {"an encoding byte above 3", "TIT2", B("\x04T"), ""},
      {"a description without its end", "WXXX", B("\x01\xFF\xFE\\\0"), ""},
      {"a comment too short for its language", "COMM", B("\0en"), ""},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  for (const auto& c : cases) {
    for (int version : {3, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", " + c.frameId + ", version " + std::to_string(version));
      TID3v2 tag;
      // Each case is parsed inside a version 3 and a version 4 tag, with Frame told which of the
      // two it is building for.
      ASSERT_TRUE(tag.Parse(Tag(version, Frame(c.frameId, c.data, version == 4))));
      const std::string& got = c.frameId == "COMM"   ? tag.Comment()
                               : c.frameId == "WXXX" ? tag.Url()
                               : c.frameId == "TPE1" ? tag.Artist()
                                                     : tag.Title();
      EXPECT_EQ(got, c.expected);
    }
  }
}

}  // namespace
}  // namespace kvx
