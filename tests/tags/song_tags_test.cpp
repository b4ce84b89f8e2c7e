/*
 * Checks that UpdateTAGFile writes a TSongData into an MP3's ID3v2 tag as the TagOptions ask, and
 * that PlanTagUpdate gives the very bytes the update then writes. It also checks that ReadTAGFile
 * and ReadTagSong get the song back, including from tags written by other programs. Each case
 * builds its file byte by byte with the tag_bytes helpers and puts it in the fixture's temporary
 * folder through Put. Most cases follow the tag with the fixture's audio pattern, so a tag
 * rewritten at another size must still leave that audio intact behind it.
 */
#include "tags/song_tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1251.h"
#include "fileops/recording_file_ops.h"
#include "formats/mix_string.h"
#include "tag_bytes.h"
#include "tags/id3v2.h"

namespace kvx {
namespace {

using namespace kvx::test;

// Song text fields hold CP1251 bytes, so the UTF-8 literals below are converted before they are
// stored or compared.
std::string Cp(std::string_view utf8) { return Utf8ToCp1251(utf8); }

// Every field gets a value other than its default, so a field that is dropped or swapped on the
// way through a tag makes the comparison fail. DateAdd is left at its default.
TSongData FullSong() {
  TSongData s;
  s.Path = Cp("\\РОК\\ПЕСНЯ.MP3");
  s.Artist = Cp("Группа");
  s.Title = Cp("Песня");
  s.Category = Cp("Поп");
  s.Style = "Rock";
  s.Mood = Cp("Весёлое");
  s.Sex = Cp("Ж");
  s.Language = Cp("Русский");
  s.DayPart = Cp("Утро");
  s.Time = 215.3;
  s.StartTime = 0.25;
  s.FadeInLen = 1.5;
  s.FadeOutLen = 3;
  s.MixIn = 2;
  s.MixOut = 210;
  s.Abort = 212;
  s.Intro = 12.5;
  s.Outro = 7;
  s.Protect = 30;
  s.StartVol = -6;
  s.EndVol = 100;
  s.NoAutoMix = true;
  return s;
}

// The data of the file's frame `id`, from the first one on; empty when there is none.
std::string FrameData(const std::string& file, std::string_view id) {
  // The search runs over the whole file, so it returns the first place the four letters occur.
  // Only the low two of the four size bytes are read, which limits the result to frames under
  // 65536 bytes: size bytes 00 00 01 2C give 300.
  auto at = file.find(id);
  if (at == std::string::npos) return {};
  const auto size = static_cast<std::size_t>(static_cast<unsigned char>(file[at + 6])) << 8 |
                    static_cast<unsigned char>(file[at + 7]);
  // Data starts 10 bytes after the id: 4 for the id, 4 for the size, 2 for the flags.
  return file.substr(at + 10, size);
}

class SongTagsTest : public ::testing::Test {
 protected:
  // The name is a parameter because some cases depend on how the file is named, as in
  // "song.mp3.bak".
  fs::path Put(std::string_view bytes, std::string_view name = "song.mp3") {
    fs::path file = dir_ / name;
    WriteBytes(file, bytes);
    return file;
  }
  TempFolder dir_;
  // 5000 bytes that start with a frame sync and continue in a seeded pattern, so any shift or lost
  // byte after a rewrite shows.
  const std::string audio_ = Audio(5000);
};

TEST_F(SongTagsTest, RoundTripCarriesEveryFieldButTheDate) {
  for (TagOptions options :
       {TagOptions{true, false}, TagOptions{false, true}, TagOptions{true, true}}) {
    // The three option sets trace as 2, 1 and 3 (Comment counts 2, TMix counts 1).
    SCOPED_TRACE(options.Comment * 2 + options.TMix);
    // The old tag holds a 300-byte picture and 64 bytes of padding, so the new tag has a different
    // size from the one it replaces.
    fs::path file = Put(Tag(3, Frame("APIC", std::string(300, 'p')), 64) + audio_);
    TSongData song = FullSong();
    // DateAdd is set before writing and zeroed before comparing: the read-back gives 0, so every
    // other field must survive but the date does not.
    song.DateAdd = 45000.5;
    ASSERT_TRUE(UpdateTAGFile(file, song, options));
    TSongData back;
    ASSERT_TRUE(ReadTAGFile(file, back));
    song.DateAdd = 0;
    EXPECT_EQ(back, song);
    TID3v2 tag;
    ASSERT_TRUE(tag.Load(file));
    // The reloaded tag's size marks where the audio must start, so the remainder must equal the
    // original audio exactly.
    EXPECT_EQ(ReadAll(file).substr(static_cast<std::size_t>(tag.TagSize())), audio_);
  }
}

TEST_F(SongTagsTest, MixStringGoesWhereTheOptionsSay) {
  const TSongData song = FullSong();
  std::string mix = MixSTRFormer(song, true);
  mix.pop_back();  // the final blank goes on assignment
  // Old frames whose values differ from the song's, so the test can see whether each one was kept
  // or replaced.
  const std::string oldComment = Frame("COMM", Latin(B("eng\0Live")));
  const std::string oldMix = Frame("TMIX", Latin("TM=1000 VS=1 VE=2"));
  struct Case {
    const char* name;
    TagOptions options;
    std::string oldFrames;
    std::string comment, tmix;
  };
  // Expected comment data is the language "eng", a zero ending the empty description, then the
  // text. The option that is off leaves its old frame untouched.
  const std::vector<Case> cases = {
      {"both", {true, true}, "", "eng" + B("\0") + mix, mix},
      {"TMIX only keeps the comment", {false, true}, oldComment, B("eng\0Live"), mix},
      {"comment only keeps TMIX",
       {true, false},
       oldMix,
       "eng" + B("\0") + mix,
       "TM=1000 VS=1 VE=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = Put(Tag(3, c.oldFrames) + audio_);
    ASSERT_TRUE(UpdateTAGFile(file, song, c.options));
    const std::string bytes = ReadAll(file);
    // FrameData includes the encoding byte, so each expectation starts with the Latin encoding 0.
    EXPECT_EQ(FrameData(bytes, "COMM"), c.comment.empty() ? "" : B("\0") + c.comment);
    EXPECT_EQ(FrameData(bytes, "TMIX"), B("\0") + c.tmix);
  }
  // An import reads "TMIX" before the comment.
  fs::path file = Put(Tag(3, oldMix) + audio_);
  // With only the comment written, the old TMIX stays. Reading gives TM=1000 as a Time of 1 and
  // VS=1 as a StartVol of 1, not the song's values, so TMIX wins over the fresh comment.
  ASSERT_TRUE(UpdateTAGFile(file, song, {true, false}));
  TSongData back;
  ASSERT_TRUE(ReadTAGFile(file, back));
  EXPECT_EQ(back.Time, 1);
  EXPECT_EQ(back.StartVol, 1);
}

TEST_F(SongTagsTest, EmptyStyleLeavesGenreOut) {
  TSongData song = FullSong();
  song.Style = "";
  // The file starts with no tag at all, only audio.
  fs::path file = Put(audio_);
  ASSERT_TRUE(UpdateTAGFile(file, song, {false, true}));
  EXPECT_EQ(ReadAll(file).find("TCON"), std::string::npos);
  TSongData back;
  EXPECT_TRUE(ReadTAGFile(file, back));
  EXPECT_EQ(back.Style, "");
}

// Each case must fail both the plan and the update and leave the file's bytes unchanged: both
// options off, a name not ending in .mp3, a file too short to hold a tag, and a file that does not
// exist.
TEST_F(SongTagsTest, NothingPlannedNothingWritten) {
  const std::string tagged = Tag(3, Frame("TIT2", Latin("T"))) + audio_;
  struct Case {
    const char* name;
    std::string name_on_disk;
    std::string bytes;
    TagOptions options;
  };
  const std::vector<Case> cases = {
      {"no option", "song.mp3", tagged, {false, false}},
      {"not an MP3 name", "song.mp3.bak", tagged, {true, true}},
      {"too short", "short.MP3", "ID3", {true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = Put(c.bytes, c.name_on_disk);
    EXPECT_FALSE(PlanTagUpdate(file, FullSong(), c.options));
    EXPECT_FALSE(UpdateTAGFile(file, FullSong(), c.options));
    EXPECT_EQ(ReadAll(file), c.bytes);
  }
  EXPECT_FALSE(PlanTagUpdate(dir_ / "missing.mp3", FullSong(), {true, true}));
  EXPECT_FALSE(UpdateTAGFile(dir_ / "missing.mp3", FullSong(), {true, true}));
}

TEST_F(SongTagsTest, PlanIsWhatTheUpdateWrites) {
  // The old tag ends in 500 bytes of padding, and replaces must count them too: it covers the
  // whole old tag.
  const std::string old = Tag(3, Frame("TALB", Latin("Album")) + Frame("TRCK", Latin("3")), 500);
  fs::path file = Put(old + audio_);
  auto plan = PlanTagUpdate(file, FullSong(), {true, true});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->replaces, old.size());

  // The default-constructed recorder only records steps: the file stays as it was, yet exactly one
  // buffer write and one rename are logged.
  RecordingFileOps dryRun;
  ASSERT_TRUE(UpdateTAGFile(file, FullSong(), {true, true}, dryRun));
  EXPECT_EQ(ReadAll(file), old + audio_);
  ASSERT_EQ(dryRun.CountOf(FileStepKind::WriteBuffer), 1u);
  ASSERT_EQ(dryRun.CountOf(FileStepKind::Rename), 1u);

  ASSERT_TRUE(UpdateTAGFile(file, FullSong(), {true, true}));
  // The real update writes exactly the planned bytes. Album and track from the old tag are carried
  // into the new one.
  EXPECT_EQ(ReadAll(file), plan->bytes + audio_);
  TID3v2 tag;
  ASSERT_TRUE(tag.Load(file));
  EXPECT_EQ(tag.Album(), "Album");
  EXPECT_EQ(tag.Track(), 3);
}

// The cases show the order of the checks: title, artist, path, then the mix text. Fields found
// before the failing check stay filled, and Time is set only once a mix text is read. ReadTAGFile
// succeeds only where ReadTagSong reports None.
TEST_F(SongTagsTest, ReadNeedsTitleArtistPathAndMixAndSaysWhichIsMissing) {
  const std::string title = Frame("TIT2", Latin("T"));
  const std::string artist = Frame("TPE1", Latin("A"));
  // A WXXX with an empty description, its zero ending it, then the path.
  const std::string path = Frame("WXXX", Latin(B("\0\\a\\song.mp3")));
  const std::string mix = Frame("TMIX", Latin("TM=2000 VS=5 VE=6"));
  const std::string comment = Frame("COMM", Latin(B("eng\0TM=3000 VS=7 VE=8")));
  const std::string unreadable = B("\x01T\0");  // UTF-16 without its mark
  using F = TagSongFailure;
  struct Case {
    const char* name;
    std::string bytes;
    F failure;
    std::string title{}, artist{}, path{};
    double time = 0;
  };
  // The comment serves as the mix text when TMIX is missing or cannot be read (TM=3000 gives Time
  // 3). A WXXX that has a description and a link does not count as the path. A version 2.2 tag
  // counts as no tag, and a 60-character title comes back cut to 48.
  const std::vector<Case> cases = {
      {"all", Tag(3, title + artist + path + mix), F::None, "T", "A", "\\a\\song.mp3", 2},
      {"comment when no TMIX", Tag(3, title + artist + path + comment), F::None, "T", "A",
       "\\a\\song.mp3", 3},
      {"comment when TMIX cannot be read",
       Tag(3, title + artist + path + Frame("TMIX", unreadable) + comment), F::None, "T", "A",
       "\\a\\song.mp3", 3},
      {"no mix text", Tag(3, title + artist + path), F::NoMix, "T", "A", "\\a\\song.mp3"},
      {"mix text unreadable", Tag(3, title + artist + path + Frame("TMIX", unreadable)),
       F::Unreadable, "T", "A", "\\a\\song.mp3"},
      {"no path", Tag(3, title + artist + mix), F::NoPath, "T", "A"},
      {"a link, no path", Tag(3, title + artist + mix + Frame("WXXX", Latin(B("site\0http://x")))),
       F::NoPath, "T", "A"},
      {"no artist", Tag(3, title + path + mix), F::NoArtist, "T"},
      {"no title", Tag(3, artist + path + mix), F::NoTitle},
      {"title unreadable", Tag(3, Frame("TIT2", unreadable) + artist + path + mix), F::Unreadable},
      {"no tag", audio_, F::NoTag},
      {"version 2.2", Tag(2, B("TT2\x00\x00\x02\x00T")), F::NoTag},
      {"long title cut", Tag(3, Frame("TIT2", Latin(std::string(60, 'x'))) + artist + path + mix),
       F::None, std::string(48, 'x'), "A", "\\a\\song.mp3", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = Put(c.bytes + audio_);
    TSongData song;
    EXPECT_EQ(ReadTagSong(file, song), c.failure);
    EXPECT_EQ(song.Title, c.title);
    EXPECT_EQ(song.Artist, c.artist);
    EXPECT_EQ(song.Path, c.path);
    EXPECT_EQ(song.Time, c.time);
    TSongData again;
    EXPECT_EQ(ReadTAGFile(file, again), c.failure == F::None);
  }
}

// Files as common taggers leave them, made byte by byte: each gives its song whole.
TEST_F(SongTagsTest, TagsOfOtherProgramsGiveTheirSongWhole) {
  TSongData song = FullSong();
  // The mix string as UTF-16, for the frames that these cases write in Unicode encodings.
  const std::u16string mix = Cp1251ToUtf16(MixSTRFormer(song, true));
  const std::u16string title = u"Песня", artist = u"Группа";
  const std::string asciiPath = "\\ROCK\\SONG.MP3";
  const std::string path = song.Path.str();  // CP1251
  // Picture data: encoding 1, MIME type, its zero, picture type 3, a UTF-16 description with its
  // two-byte end, then 900 bytes of image.
  const std::string picture = "\x01image/jpeg" + B("\0\x03") + Str(Enc::Utf16Le, u"Обложка") +
                              B("\0\0") + std::string(900, '\xD8');
  // A 128-byte version 1 tag after the audio, which must not disturb reading the version 3 tag at
  // the front.
  const std::string v1Tag = "TAG" + std::string(125, ' ');
  auto utf8 = [](std::u16string_view s) { return Str(Enc::Utf8, s); };
  struct Case {
    const char* name;
    std::string file;
    std::string path;
    std::string style;
  };
  const std::vector<Case> cases = {
      {"Python tagger, version 4, UTF-8 with terminators",
       Tag(4,
           V4Frame("TIT2", Utf8(utf8(title) + B("\0"))) +
               V4Frame("TPE1", Utf8(utf8(artist) + B("\0"))) +
               V4Frame("WXXX", Utf8(B("\0") + asciiPath + B("\0"))) +
               V4Frame("COMM", Utf8("eng" + B("\0") + utf8(mix))) + V4Frame("TDRC", Utf8("2020")),
           1024) +
           audio_,
       asciiPath, ""},
      {"Python tagger, version 3, UTF-16",
       Tag(3,
           Frame("TIT2", TextData(Enc::Utf16Le, title) + B("\0\0")) +
               Frame("TPE1", TextData(Enc::Utf16Le, artist) + B("\0\0")) +
               Frame("TCON", TextData(Enc::Utf16Le, u"Rock") + B("\0\0")) +
               Frame("WXXX", WxxxData(Enc::Utf16Le, u"", asciiPath + B("\0"))) +
               Frame("USLT", CommData(Enc::Utf16Le, "rus", u"", u"Слова")) +
               Frame("COMM", CommData(Enc::Utf16Le, "eng", u"abc", u"hello")) +
               Frame("COMM", CommData(Enc::Utf16Le, "eng", u"", mix) + B("\0\0")) +
               Frame("APIC", picture),
           700) +
           audio_,
       asciiPath, "Rock"},
      {"KDE tagger, this program's tag saved again as version 4",
       Tag(4, V4Frame("TIT2", Latin(song.Title.str())) + V4Frame("TPE1", Latin(song.Artist.str())) +
                  V4Frame("TCON", Latin(song.Style.str())) +
                  V4Frame("COMM", Latin("eng" + B("\0") + MixSTRFormer(song, true))) +
                  V4Frame("TMIX", Latin(MixSTRFormer(song, true))) +
                  V4Frame("WXXX", Latin(B("\0") + path)) + V4Frame("TDRC", Latin("2020")) +
                  V4Frame("APIC", picture)) +
           audio_,
       path, song.Style.str()},
      {"id3lib tool, version 3, zero bytes for a language, version 1 tag at the end",
       Tag(3,
           Frame("TIT2", TextData(Enc::Utf16Le, title)) +
               Frame("TPE1", TextData(Enc::Utf16Le, artist)) +
               Frame("COMM", B("\0\0\0\0\0") + MixSTRFormer(song, true)) +
               Frame("WXXX", Latin(B("\0") + path)),
           2000) +
           audio_ + v1Tag,
       path, ""},
      {"version 4, UTF-16 in both byte orders",
       Tag(4, V4Frame("TIT2", TextData(Enc::Utf16BeNoMark, title)) +
                  V4Frame("TPE1", TextData(Enc::Utf16Be, artist)) +
                  V4Frame("COMM", CommData(Enc::Utf16Le, "eng", u"", mix)) +
                  V4Frame("WXXX", WxxxData(Enc::Utf16BeNoMark, u"", path))) +
           audio_,
       path, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = Put(c.file);
    TSongData back;
    ASSERT_TRUE(ReadTAGFile(file, back));
    // Only Path and Style differ per case: the path each tagger stored, and a style only where a
    // TCON frame was written.
    TSongData expected = song;
    expected.Title = Cp("Песня");
    expected.Artist = Cp("Группа");
    expected.Path = c.path;
    expected.Style = c.style;
    EXPECT_EQ(back, expected);
  }
}

}  // namespace
}  // namespace kvx
