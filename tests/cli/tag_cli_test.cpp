/*
 * Tests the kvx tag subcommands and the in-place tag options of export on MP3 files written into
 * temporary folders. Tags are built byte by byte with the Tag, Frame and encoding helpers. Results
 * are checked through kvx's own read and show output, and also by reading the file back with
 * TID3v2 or ReadTAGFile. The local Kvx runner passes input and output through files and drops
 * standard error. RunKvx, used where stderr matters, returns test::KvxResult.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/silent_mp3.h"
#include "base/song_data.h"
#include "formats/song_json.h"
#include "support/mp3_files.h"
#include "support/run_kvx.h"
#include "support/temp_folder.h"
#include "tags/id3v2.h"
#include "tags/song_tags.h"
#include "tags/tag_bytes.h"

namespace kvx {
namespace {

using namespace kvx::test;

// Shadows test::KvxResult inside this file and holds only the exit code and standard output, as
// Kvx returns them.
struct KvxResult {
  int code;
  std::string out;
};

// Runs kvx with `input` on its standard input.
KvxResult Kvx(const TempFolder& dir, const std::vector<std::string>& args,
              const std::string& input = "") {
  // Wraps an argument in single quotes and turns each inner quote into '\'' (close, escaped quote,
  // reopen). So it's becomes 'it'\''s', and the shell passes every argument as one word.
  auto quote = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  // Input goes through a file in the folder rather than a pipe, and stderr is discarded.
  WriteBytes(dir / "stdin", input);
  std::string command = quote(KVX_BINARY);
  for (const auto& a : args) command += " " + quote(a);
  command += " <" + quote((dir / "stdin").string()) + " >" + quote((dir / "stdout").string()) +
             " 2>/dev/null";
  const int status = std::system(command.c_str());
  // If the shell did not exit normally the code is -1. Standard output is read from its file
  // either way.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir / "stdout")};
}

TEST(TagCli, WriteThenReadGivesTheSongBack) {
  TempFolder dir;
  const std::string audio = MakeSilentMp3(7, 20);
  // Tagged before by another tool: version 4, a picture and a UTF-8 title.
  const std::string old = Tag(4,
                              V4Frame("APIC", std::string(400, 'p')) +
                                  V4Frame("TIT2", Utf8("Старое")) + V4Frame("TPE1", Utf8("Кто-то")),
                              100);
  const fs::path file = dir / "Песня.mp3";
  WriteBytes(file, old + audio);

  const nlohmann::json input = {{"Path", "\\РОК\\ПЕСНЯ.MP3"},
                                {"Title", std::string(30, 'x') + std::string(30, 'y')},
                                {"Artist", "Группа"},
                                {"Style", "Рок"},
                                {"Category", "Поп"},
                                {"Mood", "Весёлое"},
                                {"Sex", "Ж"},
                                {"Language", "Русский"},
                                {"DayPart", "Утро"},
                                {"Time", 215.3004},
                                {"Intro", 12.5},
                                {"Protect", 30},
                                {"MixOut", 210},
                                {"StartVol", -6},
                                {"EndVol", 100},
                                {"NoAutoMix", true},
                                {"DateAdd", 45000.25}};
  ASSERT_EQ(Kvx(dir, {"tag", "write", file.string(), "--tmix", "--comment"}, input.dump()).code, 0);

  TSongData expected;
  SongFromJson(input, expected);  // texts cut to their capacities
  expected.Time = 215.3;          // whole milliseconds
  expected.DateAdd = 0;           // not carried in a tag
  const KvxResult read = Kvx(dir, {"tag", "read", file.string(), "--json"});
  ASSERT_EQ(read.code, 0);
  // The whole song JSON is compared, so any member the tag loses or changes shows up here.
  EXPECT_EQ(nlohmann::json::parse(read.out), SongToJson(expected));

  const KvxResult show = Kvx(dir, {"tag", "show", file.string(), "--json"});
  ASSERT_EQ(show.code, 0);
  const auto shown = nlohmann::json::parse(show.out);
  EXPECT_EQ(shown["Found"], true);
  // The rewritten tag is version 3 though the old one was version 4. The bytes after TagSize are
  // exactly the audio, so nothing of the old tag is left behind it.
  EXPECT_EQ(shown["MajorVersion"], 3);
  // The Style member is shown as the Genre.
  EXPECT_EQ(shown["Genre"], "Рок");
  EXPECT_EQ(ReadAll(file).substr(shown["TagSize"].get<std::size_t>()), audio);
}

TEST(TagCli, ExitCodes) {
  TempFolder dir;
  const std::string untagged = (dir / "plain.mp3").string();
  WriteBytes(untagged, MakeSilentMp3(1));
  const std::string tiny = (dir / "tiny.mp3").string();
  WriteBytes(tiny, "12345");
  const std::string song = R"({"Title":"T","Artist":"A","Path":"\\A.MP3"})";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int code;
  };
  // Order matters: the untagged file is read, and written without --tmix, before it gets a tag. So
  // reading it fails with 1 at first and succeeds after the write with --tmix. Bad JSON gives 3,
  // and read with no file gives 2.
  const std::vector<Case> cases = {
      {{"tag", "show", untagged}, "", 0},
      {{"tag", "show", tiny}, "", 1},
      {{"tag", "read", untagged}, "", 1},
      {{"tag", "write", untagged}, song, 1},
      {{"tag", "write", tiny, "--tmix"}, song, 1},
      {{"tag", "write", untagged, "--tmix"}, "not json", 3},
      {{"tag", "write", untagged, "--tmix"}, song, 0},
      {{"tag", "read", untagged}, "", 0},
      {{"tag", "read"}, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.input);
    EXPECT_EQ(Kvx(dir, c.args, c.input).code, c.code);
  }
  // show prints the song's Path under the name Url.
  const KvxResult show = Kvx(dir, {"tag", "show", untagged});
  EXPECT_NE(show.out.find("Title: T\n"), std::string::npos);
  EXPECT_NE(show.out.find("Url: \\A.MP3\n"), std::string::npos);
}

TEST(TagCli, WriteManyFilesTakesOneSongPerFileAndNamesTheFilesNotWritten) {
  TempFolder dir;
  const std::string a = dir.Write("a.mp3", MakeSilentMp3(1)).string();
  const std::string tiny = dir.Write("tiny.mp3", "12345").string();
  const std::string c =
      dir.Write("c.mp3", Tag(3, Frame("TALB", Latin("Album")), 50) + MakeSilentMp3(3)).string();
  auto song = [](const std::string& title) {
    return nlohmann::json{{"Title", title}, {"Artist", "A"}, {"Path", "\\" + title + ".MP3"}};
  };
  const nlohmann::json songs = {song("One"), song("Two"), song("Three")};

  // Songs and files that do not pair up change nothing.
  struct Case {
    std::vector<std::string> files;
    nlohmann::json input;
  };
  // Three files with two songs, and two files with a single object rather than an array, must both
  // exit 3 and leave the folder's snapshot unchanged.
  const std::vector<Case> mismatched = {{{a, tiny, c}, {song("One"), song("Two")}},
                                        {{a, c}, song("One")}};
  for (const Case& m : mismatched) {
    const auto before = Snapshot(dir.path());
    std::vector<std::string> args = {"tag", "write"};
    args.insert(args.end(), m.files.begin(), m.files.end());
    args.push_back("--tmix");
    EXPECT_EQ(RunKvx(args, m.input.dump()).exitCode, 3);
    EXPECT_EQ(Snapshot(dir.path()), before);
  }

  // Songs pair with files in order. The five-byte file takes no tag, so the run exits 1 and stderr
  // names only that file. The other two files get their own titles.
  const test::KvxResult r = RunKvx({"tag", "write", a, tiny, c, "--tmix"}, songs.dump());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Тег не записан: " + tiny + "\n");
  EXPECT_EQ(ReadAll(tiny), "12345");
  for (const auto& [file, title] : {std::pair{a, "One"}, {c, "Three"}}) {
    TSongData back;
    ASSERT_TRUE(ReadTAGFile(file, back)) << file;
    EXPECT_EQ(back.Title, title);
  }
  // The Album frame c already had stays after the write.
  TID3v2 tag;
  ASSERT_TRUE(tag.Load(c));
  EXPECT_EQ(tag.Album(), "Album");
  // No file whose name ends in '~' is left in the folder after writing.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_NE(e.path().string().back(), '~') << e.path();
}

TEST(TagCli, ShowFramesListsEveryFrame) {
  TempFolder dir;
  // The picture body is encoding byte 0, "image/png" with its terminator, picture type 3 and an
  // empty description, then 1000 bytes. That makes the 1013 bytes the listing shows (1 + 10 + 1 +
  // 1 + 1000).
  const std::string picture = B("\0image/png\0\x03\0") + std::string(1000, 'x');
  // Each frame pairs with its expected line: id, size, encoding, then the decoded content, with a
  // newline in text shown as \n. PRIV is owner, terminator and two data bytes, 8 in all, with a
  // dash for encoding. TCOP is built by hand with flag bytes set and a non-text body, and TIT3 is
  // three bytes under UTF-16; both are listed as not readable.
  const std::vector<std::pair<std::string, std::string>> frames = {
      {Frame("TIT2", TextData(Enc::Utf16Le, u"Песня")), "TIT2  13 байт  UTF-16  Песня"},
      {Frame("COMM", CommData(Enc::Cp1251, "eng", u"", u"TM=1")),
       "COMM  9 байт  CP1251  язык eng, описание \"\": TM=1"},
      {Frame("USLT", CommData(Enc::Utf8, "rus", u"Слова", u"раз\nдва")),
       "USLT  28 байт  UTF-8  язык rus, описание \"Слова\": раз\\nдва"},
      {Frame("APIC", picture),
       "APIC  1013 байт  CP1251  image/png, описание \"\", 1000 байт данных"},
      {Frame("PRIV", B("owner\0\1\2")), "PRIV  8 байт  -  владелец \"owner\", 2 байта данных"},
      {Frame("WXXX", WxxxData(Enc::Utf16BeNoMark, u"", "\\A.MP3")),
       "WXXX  9 байт  UTF-16BE  описание \"\": \\A.MP3"},
      {std::string("TCOP") + Be32(4) + B("\0\x80") + "zzzz", "TCOP  4 байта  -  не читается"},
      {Frame("TIT3", B("\x01T\0")), "TIT3  3 байта  UTF-16  не читается"},
  };
  std::string all;
  for (const auto& f : frames) all += f.first;
  const fs::path file = dir / "song.mp3";
  WriteBytes(file, Tag(3, all, 50) + MakeSilentMp3(1));

  const KvxResult text = Kvx(dir, {"tag", "show", file.string(), "--frames"});
  ASSERT_EQ(text.code, 0);
  std::string expected;
  for (const auto& f : frames) expected += f.second + "\n";
  EXPECT_NE(text.out.find("Title: Песня\n"), std::string::npos) << text.out;
  ASSERT_GE(text.out.size(), expected.size());
  // The frame list is the tail of the text output, after summary lines such as the title.
  EXPECT_EQ(text.out.substr(text.out.size() - expected.size()), expected);

  const KvxResult json = Kvx(dir, {"tag", "show", file.string(), "--frames", "--json"});
  ASSERT_EQ(json.code, 0);
  const auto shown = nlohmann::json::parse(json.out);
  ASSERT_EQ(shown["frames"].size(), frames.size());
  // In JSON the encoding is its byte value, null for the unreadable TCOP. APIC gives its MIME
  // type, description and data size.
  EXPECT_EQ(shown["frames"][0], nlohmann::json::parse(R"({"id": "TIT2", "size": 13, "encoding": 1,
      "readable": true, "text": "Песня"})"));
  EXPECT_EQ(shown["frames"][3], nlohmann::json::parse(R"({"id": "APIC", "size": 1013,
      "encoding": 0, "readable": true, "mimeType": "image/png", "description": "",
      "bytes": 1000})"));
  EXPECT_EQ(shown["frames"][6], nlohmann::json::parse(R"({"id": "TCOP", "size": 4,
      "encoding": null, "readable": false, "bytes": 4})"));
}

// A song's file in the music folder, tagged before by other programs, exported in place with each
// tag option: the picture, the lyrics, the ReplayGain value and the noted comment stay byte for
// byte, the user's comment stays unless the mix string goes into the comment, the audio stays.
TEST(TagCli, InPlaceExportKeepsWhatOtherProgramsPutInTheTag) {
  TempFolder dir;
  const fs::path base = dir / "base";
  // One demo song gives one file in the base's Music folder, and its current bytes serve as the
  // audio.
  ASSERT_EQ(RunKvx({"base", "demo", base.string(), "--songs", "1"}).exitCode, 0);
  const std::vector<std::string> files = Mp3FilesBelow(base / "Music");
  ASSERT_EQ(files.size(), 1u);
  const std::string audio = ReadAll(files[0]);
  const std::string picture =
      Frame("APIC", "\x01image/jpeg" + B("\0\x03") + Str(Enc::Utf16Le, u"Обложка") + B("\0\0") +
                        std::string(3000, '\xD8'));
  const std::string lyrics = Frame("USLT", CommData(Enc::Utf16Le, "rus", u"", u"Слова\nпесни"));
  const std::string gain = Frame("TXXX", TextData(Enc::Utf16Le, u"replaygain_track_gain") +
                                             B("\0\0") + Str(Enc::Utf16Le, u"-6.5 dB"));
  const std::string noted = Frame("COMM", CommData(Enc::Utf16Le, "rus", u"Заметка", u"живьём"));
  const std::string userComment = Frame("COMM", CommData(Enc::Utf16Le, "eng", u"", u"Хорошая"));
  const std::string old = Tag(3,
                              Frame("TIT2", TextData(Enc::Utf16Le, u"Старое")) + picture + lyrics +
                                  gain + noted + userComment,
                              1000);

  for (const std::vector<std::string>& option :
       {std::vector<std::string>{"--tag-comment"}, {"--tag-mix"}, {"--tag-comment", "--tag-mix"}}) {
    SCOPED_TRACE(option.size() == 2 ? "both" : option[0]);
    // Each option set starts from the same file: the old tag written in front of the audio.
    WriteBytes(files[0], old + audio);
    std::vector<std::string> args = {"export", "--base", base.string(), "--all"};
    args.insert(args.end(), option.begin(), option.end());
    const test::KvxResult run = RunKvx(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string bytes = ReadAll(files[0]);
    TID3v2 tag;
    ASSERT_TRUE(tag.Load(files[0]));
    EXPECT_EQ(tag.MajorVersion(), 3);
    // The tag is rewritten as version 3, and everything after it is still the audio.
    EXPECT_EQ(bytes.substr(static_cast<std::size_t>(tag.TagSize())), audio);
    for (const std::string& kept : {picture, lyrics, gain, noted})
      EXPECT_NE(bytes.find(kept), std::string::npos);
    // commentKept is true only for --tag-mix alone. Any run with --tag-comment drops the comment
    // with no description, while the one described as Заметка stays.
    const bool commentKept = option == std::vector<std::string>{"--tag-mix"};
    EXPECT_EQ(bytes.find(userComment) != std::string::npos, commentKept);
    EXPECT_EQ(bytes.find("Старое"), std::string::npos);
    // The old title's text is gone, and the tag reads back a non-empty title and time.
    TSongData back;
    EXPECT_TRUE(ReadTAGFile(files[0], back));
    EXPECT_NE(back.Title, "");
    EXPECT_NE(back.Time, 0);
  }
}

}  // namespace
}  // namespace kvx
