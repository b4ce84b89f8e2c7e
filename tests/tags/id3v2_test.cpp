#include "tags/id3v2.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/cp1251.h"
#include "common/recording_file_ops.h"
#include "tag_bytes.h"

namespace kvx {
namespace {

using namespace kvx::test;

std::string Cp(std::string_view utf8) { return Utf8ToCp1251(utf8); }

class Id3v2Test : public ::testing::Test {
 protected:
  fs::path Put(std::string_view bytes, std::string_view name = "song.mp3") {
    fs::path file = dir_ / name;
    WriteBytes(file, bytes);
    return file;
  }
  TempFolder dir_;
};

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

TEST_F(Id3v2Test, AllPropertiesSurviveARewrite) {
  const std::string audio = Audio(4000);
  const std::string frames = Frame("TIT2", Latin("Old")) + Frame("TALB", Latin("Album")) +
                             Frame("TRCK", Latin("7/12")) + Frame("TYER", Latin("1999")) +
                             Frame("PRIV", std::string("\0owner\0data", 11)) +
                             Frame("APIC", std::string(500, 'p'));
  fs::path file = Put(Tag(3, frames, 100) + audio);
  TID3v2 tag;
  ASSERT_TRUE(tag.Load(file));
  tag.SetTitle(Cp("Песня  "));
  tag.SetArtist("Artist\t\n");
  tag.SetGenre("Rock");
  tag.SetComment("VS=0 VE=0 ");
  tag.SetMixText("TM=1000 VS=0 VE=0 ");
  tag.SetUrl(Cp("\\РОК\\ПЕСНЯ.MP3"));
  EXPECT_EQ(tag.Title(), Cp("Песня"));  // trailing blanks go on assignment
  ASSERT_TRUE(tag.Save(file));

  TID3v2 back;
  ASSERT_TRUE(back.Load(file));
  EXPECT_TRUE(back.Found());
  EXPECT_EQ(back.MajorVersion(), 3);
  EXPECT_EQ(back.Title(), Cp("Песня"));
  EXPECT_EQ(back.Artist(), "Artist");
  EXPECT_EQ(back.Album(), "Album");
  EXPECT_EQ(back.Track(), 7);
  EXPECT_EQ(back.Year(), "1999");
  EXPECT_EQ(back.Genre(), "Rock");
  EXPECT_EQ(back.Comment(), "VS=0 VE=0");
  EXPECT_EQ(back.MixText(), "TM=1000 VS=0 VE=0");
  EXPECT_EQ(back.PrivateText(), std::string("owner\0data", 10));
  EXPECT_EQ(back.Url(), Cp("\\РОК\\ПЕСНЯ.MP3"));
  const std::string bytes = ReadAll(file);
  EXPECT_EQ(bytes.substr(static_cast<std::size_t>(back.TagSize())), audio);
  EXPECT_EQ(bytes.find("APIC"), std::string::npos);  // other frames and padding go
  // Encoding byte 0 and CP1251 bytes as they stand.
  EXPECT_NE(bytes.find("TIT2" + Be32(6) + std::string(3, '\0') + Cp("Песня")), std::string::npos);
}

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
  const std::vector<ReadCase> cases = {
      {"v3 Latin", Tag(3, Frame("TIT2", Latin("Title")) + Frame("TPE1", Latin("Band"))), "Title",
       "Band"},
      {"v3 UTF-16", Tag(3, Frame("TIT2", Utf16Le(u"Песня") + std::string(2, '\0'))), Cp("Песня")},
      {"v4 UTF-16", Tag(4, V4Frame("TIT2", Utf16Le(u"Песня"))), Cp("Песня")},
      {"v4 UTF-8", Tag(4, V4Frame("TIT2", Utf8("Песня"))), Cp("Песня")},
      {"v3 UTF-8 is taken as bytes", Tag(3, Frame("TIT2", Utf8("Ж!"))), "\xD0\x96!"},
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
      {"comment with description", Tag(3, Frame("COMM", Latin(std::string("engabc\0hello", 12)))),
       "", "", std::string("bc\0hello", 8)},
      {"genre and track", Tag(3, Frame("TCON", Latin("(17)Rock")) + Frame("TRCK", Latin("5/12"))),
       "", "", "", "Rock", 5},
      {"empty frame keeps nothing", Tag(3, Frame("TIT2", "") + Frame("TPE1", Latin("A"))), "", "A"},
      {"walk stops at padding",
       Tag(3, Frame("TIT2", Latin("T")) + std::string(5, '\0') + Frame("TPE1", Latin("A"))), "T"},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.file + Audio(64);
    const fs::path file = Put(bytes);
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
  EXPECT_FALSE(tag.Load(pipe));
  tag.SetTitle("T");
  EXPECT_FALSE(tag.Save(pipe));
}

TEST(Id3v2Text, TrackAndGenreCleanUps) {
  const std::vector<std::pair<std::string, int>> tracks = {
      {"5/12", 5}, {"300", 0}, {"x", 0},  {"007", 7},  {" 12 ", 12},         {"255", 255},
      {"256", 0},  {"", 0},    {"-3", 0}, {"5 /1", 0}, {"99999999999999", 0}};
  for (const auto& [text, n] : tracks) EXPECT_EQ(TrackNumberOf(text), n) << text;
  const std::vector<std::pair<std::string, std::string>> genres = {
      {"(17)Rock", "Rock"}, {"(17)", ""}, {" Pop ", "Pop"}, {"(1)(2) Jazz", " Jazz"}, {"", ""}};
  for (const auto& [text, name] : genres) EXPECT_EQ(GenreNameOf(text), name) << text;
}

TEST(Id3v2Text, Mp3NamesOnly) {
  EXPECT_TRUE(HasMp3Extension("a/song.Mp3"));
  EXPECT_TRUE(HasMp3Extension(".mp3"));
  EXPECT_FALSE(HasMp3Extension("song.mp3.bak"));
  EXPECT_FALSE(HasMp3Extension("song.mp"));
  EXPECT_FALSE(HasMp3Extension("dir.mp3/song"));
}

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
    const std::string expected = *tag.RenderTag() + (c.old + audio).substr(c.old.size() - c.kept);
    EXPECT_EQ(ReadAll(file), expected);
    EXPECT_FALSE(fs::exists(BufferNameOf(file)));
  }
}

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
  const std::string rewritten = *tag.RenderTag() + original.substr(10 + 14 + 20);
  const std::vector<FileStepKind> order = {FileStepKind::MakeWritable, FileStepKind::Remove,
                                           FileStepKind::WriteBuffer, FileStepKind::Flush,
                                           FileStepKind::Rename};
  for (std::size_t failAt = 1; failAt <= order.size() + 1; ++failAt) {
    SCOPED_TRACE(failAt);
    fs::path file = Put(original);
    WriteBytes(BufferNameOf(file), "left over");
    RecordingFileOps ops(RealFileOps());
    ops.FailStep(failAt);
    const bool saved = tag.Save(file, ops);
    EXPECT_EQ(saved, failAt > order.size());
    EXPECT_EQ(ReadAll(file), saved ? rewritten : original);
    // A failure before the leftover buffer is removed leaves it; no new one is left behind.
    EXPECT_EQ(fs::exists(BufferNameOf(file)), failAt <= 2);
    // The steps up to the failing one; after it only the new buffer is removed.
    for (std::size_t i = 0; i < order.size() && i < failAt; ++i)
      EXPECT_EQ(ops.steps()[i].kind, order[i]);
    if (failAt > 3 && failAt <= order.size()) {
      EXPECT_EQ(ops.steps().back().kind, FileStepKind::Remove);
    }
  }
}

// Damaged and cut-off tags: every one loads without crashing and reads nothing from outside
// the file; the sanitizer build turns a stray read into a failure.
TEST_F(Id3v2Test, DamagedTagsNeverCrash) {
  const std::string picture = B("\0image/png\0\x03\0") + std::string(130, '\x89');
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
  };
  std::vector<std::string> damaged;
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
    ASSERT_EQ(tag.Load(file), bytes.size() >= 10);
    EXPECT_LE(tag.TagSize(), static_cast<std::int32_t>(bytes.size()));
    // The same bytes in memory read the same.
    TID3v2 parsed;
    ASSERT_EQ(parsed.Parse(bytes), bytes.size() >= 10);
    ASSERT_EQ(std::tuple(parsed.Found(), parsed.TagSize(), parsed.Title(), parsed.Artist(),
                         parsed.Comment(), parsed.Track(), parsed.Url()),
              std::tuple(tag.Found(), tag.TagSize(), tag.Title(), tag.Artist(), tag.Comment(),
                         tag.Track(), tag.Url()));
  }
}

TEST(Id3v2Frames, PutFrameTextDecodesByEncoding) {
  TagInfo v3;
  v3.MajorVersion = 3;
  TagInfo v4;
  v4.MajorVersion = 4;
  PutFrameText("TIT2", Utf16Le(u"Ёж"), v3);
  EXPECT_EQ(v3.FrameTexts[0], Cp("Ёж"));
  PutFrameText("TPE1", "\x01\xFE\xFF\x04\x01", v3);  // big-endian mark: bytes as they stand
  EXPECT_EQ(v3.FrameTexts[1], "\xFE\xFF\x04\x01");
  PutFrameText("TALB", Latin("\xC0\xC1\xC2"), v4);  // not UTF-8 in version 4: nothing
  EXPECT_EQ(v4.FrameTexts[2], "");
  PutFrameText("TIT2", "", v3);
  EXPECT_EQ(v3.FrameTexts[0], Cp("Ёж"));
  PutFrameText("TIT3", Latin("x"), v3);
  for (const auto& t : v3.FrameTexts) EXPECT_NE(t, "x");
}

}  // namespace
}  // namespace kvx
