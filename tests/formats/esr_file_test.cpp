/*
 * Checks EsrWriter and EsrReader on a song list stored as "[Songs]" keys, with one group of
 * numbered keys per song. Mixs holds timings in milliseconds, and FilesOnThisDir and Count come
 * last. The writer starts the file on its first write, writes each song as it comes with CRLF line
 * ends, and adds the closing keys in Close. The reader must cope with other writers' files and
 * with mixed encodings and line ends. It must also survive forged or random bytes and still return
 * only complete songs.
 */
#include "formats/esr_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/cp1251.h"
#include "common/upper_text.h"
#include "support/temp_folder.h"

namespace kvx {
namespace {

class EsrFile : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& bytes) {
    return temp_.Write(name, bytes);
  }
  static std::string Read(const fs::path& file) { return test::ReadAll(file); }

  test::TempFolder temp_;
  // Declared after temp_, so the reference binds to a path that already exists.
  const fs::path& dir_ = temp_.path();
};

// Its timings map to the Mixs line of kExampleFile: Time 215.5 s gives TM=215500, Intro 12 gives
// IN=12000, FadeInLen 1.5 gives FI=1500 and FadeOutLen 3 gives FO=3000. The volumes are written as
// they are.
TSongData ExampleSong() {
  TSongData s;
  s.Path = "\\ROCK\\SONG.MP3";
  s.Title = "Song";
  s.Artist = "Band";
  s.Category = "Rock";
  s.Mood = "Fast";
  s.DayPart = "Day";
  s.Time = 215.5;
  s.Intro = 12;
  s.FadeInLen = 1.5;
  s.FadeOutLen = 3;
  s.StartVol = 100;
  s.EndVol = 100;
  return s;
}

constexpr const char* kExampleFile =
    "[Songs]\r\n"
    "Path1=\\ROCK\\SONG.MP3\r\n"
    "Title1=Song\r\n"
    "Artist1=Band\r\n"
    "Category1=Rock\r\n"
    "Mood1=Fast\r\n"
    "DayPart1=Day\r\n"
    "Mixs1=TM=215500 IN=12000 FI=1500 FO=3000 VS=100 VE=100 \r\n"
    "FilesOnThisDir=0\r\n"
    "Count=1\r\n";

TEST_F(EsrFile, WorkedExampleByteForByte) {
  EsrWriter writer(dir_ / "out.esr");
  // Constructing the writer does not create the file.
  EXPECT_FALSE(fs::exists(writer.file()));  // made with the first key
  writer.OutIniData(1, ExampleSong());
  // Close writes FilesOnThisDir from the first argument and Count from the second.
  writer.Close(0, 1);
  EXPECT_EQ(Read(dir_ / "out.esr"), kExampleFile);
}

TEST_F(EsrFile, WritesEveryLineAsItGoesAndSkipsEmptyOptionalKeys) {
  // The old content must be replaced, not appended to.
  fs::path file = Write("out.esr", "old content that must go\r\n");
  EsrWriter writer(file);
  TSongData s;
  s.Path = "\\A.MP3";
  s.Title = "A";
  // The song number given here becomes the suffix of every key.
  writer.OutIniData(3, s);
  // The song's lines are in the file before the export goes on.
  EXPECT_EQ(Read(file), "[Songs]\r\nPath3=\\A.MP3\r\nTitle3=A\r\nArtist3=\r\nMixs3=VS=0 VE=0 \r\n");
  writer.Close(-1, 3);
  // With Time 0, TM is left out, while VS and VE are always written. Empty Category, Mood and
  // DayPart get no line, but Artist does.
  EXPECT_TRUE(Read(file).ends_with("\r\nFilesOnThisDir=-1\r\nCount=3\r\n"));
}

TEST(EsrCopyMode, FilesOnThisDirNamesTheCopyModeBothWays) {
  // FilesOnThisDir -1, 0 and 1 stand for None, Flat and Tree. Values outside that range name no
  // mode.
  const std::pair<std::int32_t, std::optional<CopyMode>> cases[] = {
      {-2, std::nullopt},  {-1, CopyMode::None}, {0, CopyMode::Flat},
      {1, CopyMode::Tree}, {2, std::nullopt},
  };
  test::TempFolder temp;
  for (const auto& [value, mode] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(CopyModeOf(value), mode);
    if (!mode) continue;
    EsrWriter writer(temp.path() / "x.esr");
    // Close writes the number for the mode, and the reader must read back the same value.
    writer.Close(*mode, 0);
    EXPECT_EQ(EsrReader::Open(temp.path() / "x.esr").FilesOnThisDir(), value);
  }
}

TEST_F(EsrFile, EmptyExportHoldsHeaderAndClosingKeysOnly) {
  EsrWriter writer(dir_ / "empty.esr");
  writer.Close(1, 0);
  EXPECT_EQ(Read(dir_ / "empty.esr"), "[Songs]\r\nFilesOnThisDir=1\r\nCount=0\r\n");
  EsrReader reader = EsrReader::Open(dir_ / "empty.esr");
  EXPECT_EQ(reader.Count(), 0);
  EXPECT_EQ(reader.FilesOnThisDir(), 1);
  EXPECT_TRUE(reader.SongNumbers(100).empty());
}

TEST_F(EsrFile, LineBreaksInATextCannotAddKeys) {
  TSongData s = ExampleSong();
  // Each CR and LF is written as one space: "\r\n" gives two spaces and "\n" gives one. The
  // injected Count and Path2 therefore stay inside the title.
  s.Title = "Evil\r\nCount=999\nPath2=\\X";
  EsrWriter writer(dir_ / "out.esr");
  writer.OutIniData(1, s);
  writer.Close(0, 1);
  EsrReader reader = EsrReader::Open(dir_ / "out.esr");
  EXPECT_EQ(reader.Count(), 1);
  EXPECT_EQ(reader.SongNumbers(2), std::vector<std::int32_t>{1});
  TSongData back;
  ASSERT_TRUE(reader.ReadSong(1, back));
  EXPECT_EQ(back.Title, "Evil  Count=999 Path2=\\X");
}

TEST_F(EsrFile, WriteFailureNamesTheFileAndItsCause) {
  Write("plain", "a file, not a folder");
  EsrWriter writer(dir_ / "plain" / "out.esr");
  try {
    writer.OutIniData(1, ExampleSong());
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The message gives the file's full path, then the cause.
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + (dir_ / "plain" / "out.esr").string() +
                                         ": на месте папки файл");
  }
  EXPECT_THROW(EsrReader::Open(dir_ / "missing.esr"), std::runtime_error);
  // A folder cannot be opened as a song list.
  EXPECT_THROW(EsrReader::Open(dir_), std::runtime_error);
}

TEST_F(EsrFile, RoundTripKeepsEverySongFieldTheFileCarries) {
  TSongData a = ExampleSong();
  a.Protect = 30;
  // Text fields hold CP1251 bytes, and the reader must return them unchanged.
  a.Language = Utf8ToCp1251("Русский");
  a.Sex = Utf8ToCp1251("Ж");
  a.Style = "Hard";
  a.NoAutoMix = true;
  // A negative volume must survive the round trip.
  a.StartVol = -6;
  TSongData b;
  b.Path = "\\B.MP3";
  b.Title = "B";
  EsrWriter writer(dir_ / "rt.esr");
  writer.OutIniData(1, a);
  writer.OutIniData(2, b);
  writer.Close(1, 2);

  EsrReader reader = EsrReader::Open(dir_ / "rt.esr");
  EXPECT_EQ(reader.FilesOnThisDir(), 1);
  EXPECT_EQ(reader.Count(), 2);
  TSongData back;
  ASSERT_TRUE(reader.ReadSong(1, back));
  EXPECT_EQ(back, a);
  ASSERT_TRUE(reader.ReadSong(2, back));
  TSongData wantB = b;
  wantB.DayPart = "*";  // an empty part of the day comes back as "*"
  EXPECT_EQ(back, wantB);
}

// As another tool writes it: lower-case keys, LF line ends, blanks around "=", a quoted value,
// comments, gaps in the numbers, keys of other sections and above Count.
constexpr const char* kOtherTool =
    "; written by hand\n"
    "[Other]\n"
    "path1=\\WRONG.MP3\n"
    "[songs]\n"
    "count = 5\n"
    "filesonthisdir=$1\n"
    "path1 = \\rock\\song.mp3\n"
    "TITLE1=\"  Quoted Title  \"\n"
    "  ; comment = not a key\n"
    "mixs1 = TM=1000 LN=2000 VS=1 VE=2 \n"
    "language1=Eng\n"
    "path1=\\DUPLICATE.MP3\n"
    "\n"
    "Path2=\\NO_TITLE.MP3\n"
    "Path4=\\FOUR.MP3\r\n"
    "Title4='Four'\n"
    "Title04=leading zero is another key\n"
    "Path7=\\ABOVE_COUNT.MP3\n"
    "Title7=Above\n";

TEST_F(EsrFile, ReadsFilesOfOtherTools) {
  EsrReader reader = EsrReader::Open(Write("other.esr", kOtherTool));
  // Keys are matched ignoring case, and blanks around "=" are dropped. The "$1" value reads as 1.
  EXPECT_EQ(reader.Count(), 5);
  EXPECT_EQ(reader.FilesOnThisDir(), 1);
  // SongNumbers lists only numbers that have a Path key, up to the limit given. With Count 5 it
  // gives 1, 2 and 4. With 100 it also gives 7, the number above Count.
  EXPECT_EQ(reader.SongNumbers(reader.Count()), (std::vector<std::int32_t>{1, 2, 4}));
  EXPECT_EQ(reader.SongNumbers(100), (std::vector<std::int32_t>{1, 2, 4, 7}));

  TSongData s;
  ASSERT_TRUE(reader.ReadSong(1, s));
  // The first path1 in [songs] wins over the one in [Other] and over the later duplicate, and the
  // path is upper-cased on reading.
  EXPECT_EQ(s.Path, "\\ROCK\\SONG.MP3");
  // Surrounding double quotes are removed, but the blanks inside them are kept.
  EXPECT_EQ(s.Title, "  Quoted Title  ");
  EXPECT_EQ(s.Language, "Eng");
  // LN=2000 ms becomes Protect 2, and TM=1000 becomes Time 1.
  EXPECT_EQ(s.Protect, 2);
  EXPECT_EQ(s.Time, 1);
  EXPECT_EQ(s.EndVol, 2);
  EXPECT_EQ(s.DayPart, "*");
  // A song without a title is not read. Song 3 has no keys at all.
  EXPECT_FALSE(reader.ReadSong(2, s));  // no title
  EXPECT_FALSE(reader.ReadSong(3, s));
  ASSERT_TRUE(reader.ReadSong(4, s));
  // Single quotes are removed too. Title04 is a different key, so the title of song 4 is not taken
  // from it.
  EXPECT_EQ(s.Title, "Four");
  EXPECT_EQ(s.EndVol, 0);  // no mix string: nothing set
}

// UTF-16 LE bytes after the byte-order mark.
std::string Utf16LeWithMark(std::u16string_view text) {
  // The mark FF FE comes first, then each 16-bit unit with its low byte first. Surrogates are
  // written as two separate units.
  std::string out = "\xFF\xFE";
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

TEST_F(EsrFile, ReadsUnicodeFilesAndLinesEndingInCrAlone) {
  const std::string text =
      "[Songs]\r\nPath1=\\РОК\\ПЕСНЯ.MP3\r\nTitle1=Песня\r\nArtist1=Группа\r\n"
      "Mixs1=TM=215500 VS=100 \r\nFilesOnThisDir=0\r\nCount=1\r\n";
  std::string crOnly = Utf8ToCp1251(text);
  // Removing every LF leaves CR alone as the line end.
  std::erase(crOnly, '\n');
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"CP1251", Utf8ToCp1251(text)},
      {"UTF-16 LE with a mark", Utf16LeWithMark(Cp1251ToUtf16(Utf8ToCp1251(text)))},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + text},
      {"CR alone", crOnly},
      {"UTF-16 LE with a mark, CR alone", Utf16LeWithMark(Cp1251ToUtf16(crOnly))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EsrReader reader = EsrReader::Open(Write("u.esr", c.bytes));
    EXPECT_EQ(reader.Count(), 1);
    EXPECT_EQ(reader.FilesOnThisDir(), 0);
    TSongData s;
    ASSERT_TRUE(reader.ReadSong(1, s));
    // Whatever the file's encoding, the reader returns CP1251 text.
    EXPECT_EQ(s.Path, Utf8ToCp1251("\\РОК\\ПЕСНЯ.MP3"));
    EXPECT_EQ(s.Title, Utf8ToCp1251("Песня"));
    EXPECT_EQ(s.Artist, Utf8ToCp1251("Группа"));
    EXPECT_EQ(s.Time, 215.5);
  }
  // A character CP1251 lacks becomes one "?", also one of two units or half of one.
  EsrReader reader = EsrReader::Parse(
      Utf16LeWithMark(u"[Songs]\nPath1=\\A.MP3\nTitle1=a\U0001F600b\xD83D!\nCount=1\n"));
  TSongData s;
  ASSERT_TRUE(reader.ReadSong(1, s));
  EXPECT_EQ(s.Title, "a?b?!");
}

TEST_F(EsrFile, OnlyARegularFileIsRead) {
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((dir_ / "pipe.esr").c_str(), 0600), 0);
  // A pipe must fail at once rather than block until something writes to it.
  EXPECT_THROW(EsrReader::Open(dir_ / "pipe.esr"), std::runtime_error);  // refused, not waited on
#endif
  EXPECT_THROW(EsrReader::Open(dir_), std::runtime_error);
  EXPECT_THROW(EsrReader::Open(dir_ / "missing.esr"), std::runtime_error);
}

TEST_F(EsrFile, ReaderDefaultsAndCuts) {
  std::string title60(60, 't');
  std::string path300(300, 'p');
  EsrReader reader = EsrReader::Open(Write(
      "cut.esr", "[Songs]\r\nCount=abc\r\nPath1=" + path300 + "\r\nTitle1=" + title60 + "\r\n"));
  // A Count that is not a number reads as 0, and a missing FilesOnThisDir reads as -1.
  EXPECT_EQ(reader.Count(), 0);
  EXPECT_EQ(reader.FilesOnThisDir(), -1);
  TSongData s;
  // ReadSong resets every field, so an Artist left in the structure from earlier must come back
  // empty.
  s.Artist = "left over";
  ASSERT_TRUE(reader.ReadSong(1, s));
  // The path is cut to 255 characters and upper-cased. The title is cut to 48.
  EXPECT_EQ(s.Path, std::string(255, 'P'));
  EXPECT_EQ(s.Title, std::string(48, 't'));
  EXPECT_TRUE(s.Artist.empty());
}

TEST_F(EsrFile, ForgedCountDoesNotMakeTheReaderStepThroughNumbers) {
  EsrReader reader =
      EsrReader::Open(Write("forged.esr",
                            "[Songs]\nCount=2147483647\nPath2147483647=\\A\nTitle2147483647=A\n"
                            "Path2147483648=\\B\nTitle-1=C\nPath0=\\D\n"));
  // Only the number that has a Path key is returned. 2147483648 is beyond the int32 range, and -1
  // and 0 are not song numbers.
  EXPECT_EQ(reader.SongNumbers(reader.Count()), std::vector<std::int32_t>{2147483647});
}

// Whatever the bytes, the song numbers are listed once each, in order and in range, and a song
// read has the path (upper-cased) and title an import needs.
TEST_F(EsrFile, RandomBytesGiveOnlyWellFormedSongs) {
  // A fixed seed makes every run see the same bytes.
  std::mt19937 rng(7);
  static const char kAlphabet[] = "[Songs]\r\n=;\"' PathTitleMixs0123456789TM=VS=LN=\x00\xE9\xFF";
  // Built with an explicit length, so the NUL byte inside the alphabet stays in it.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  int songsRead = 0;
  static const char* const kKeys[] = {"Path", "Title", "Artist", "Mixs", "Count", "path"};
  // Yields up to most - 1 characters. Four in five come from the alphabet and the rest are random
  // bytes.
  const auto junk = [&](std::size_t most) {
    std::string text;
    for (std::size_t i = rng() % most; i > 0; --i)
      text += rng() % 5 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng());
    return text;
  };
  for (int round = 0; round < 2000; ++round) {
    // Lines of keys of a few songs among random bytes, so that some songs are whole.
    std::string bytes = "[Songs]\n";
    // Up to 11 lines. Two in three are key lines for songs 0 to 3 with either line end, and the
    // rest are random text.
    for (std::size_t line = rng() % 12; line > 0; --line)
      bytes += rng() % 3 ? std::string(kKeys[rng() % 6]) + std::to_string(rng() % 4) + "=" +
                               junk(12) + (rng() % 2 ? "\r\n" : "\n")
                         : junk(40);
    SCOPED_TRACE(bytes);
    EsrReader reader = EsrReader::Parse(bytes);
    const std::vector<std::int32_t> numbers = reader.SongNumbers(1000);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      EXPECT_GE(numbers[i], 1);
      EXPECT_LE(numbers[i], 1000);
      if (i > 0) {
        EXPECT_LT(numbers[i - 1], numbers[i]);
      }
      TSongData s;
      if (!reader.ReadSong(numbers[i], s)) continue;
      ++songsRead;
      EXPECT_FALSE(s.Path.empty());
      EXPECT_FALSE(s.Title.empty());
      // A song that is read must have a non-empty path and title, and the path must already be
      // upper-cased.
      EXPECT_EQ(s.Path.str(), UpperText(s.Path.str()));
    }
  }
  // The bytes reach songs that are read, not only refusals.
  EXPECT_GT(songsRead, 0);
}

}  // namespace
}  // namespace kvx
