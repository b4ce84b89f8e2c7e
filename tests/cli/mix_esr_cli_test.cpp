/*
 * Runs the kvx binary through RunKvx to test the mix and esr subcommands by exit code, standard
 * output and standard error. kLongForm is both the parse input and the expected output of format,
 * so one text checks both directions. The esr tests read a file kept with the test data, then
 * files written to a temporary folder: a large one, an empty one and a named pipe.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/run_kvx.h"
#include "support/temp_folder.h"

namespace kvx {
namespace {

using test::RunKvx;

// Numbers are in milliseconds, so TM=215300 reads back as Time 215.3. LN appears twice: first as a
// number read as Protect (30), then as a text read as Language. The string ends with a blank.
constexpr const char* kLongForm =
    "TM=215300 IN=12500 LN=30000 FI=1500 FO=3000 ST=250 MO=210000 VS=80 VE=100 DA=1 "
    "CT=Поп MD=Весёлое SX=Ж LN=Русский DP=Утро ";

TEST(KvxMix, ParseGivesTheSongOfAUtf8MixString) {
  auto r = RunKvx({"mix", "parse", "--json", kLongForm});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto song = nlohmann::json::parse(r.out);
  EXPECT_EQ(song["Time"], 215.3);
  EXPECT_EQ(song["Protect"], 30.0);
  EXPECT_EQ(song["Language"], "Русский");
  EXPECT_EQ(song["Mood"], "Весёлое");
  EXPECT_EQ(song["NoAutoMix"], true);
  EXPECT_EQ(song["Path"], "");

  // Without --json each member is a "Name: value" line, and Protect prints as 30 with no decimals.
  auto human = RunKvx({"mix", "parse", kLongForm});
  ASSERT_EQ(human.exitCode, 0);
  EXPECT_NE(human.out.find("Language: Русский\n"), std::string::npos);
  EXPECT_NE(human.out.find("Protect: 30\n"), std::string::npos);
}

TEST(KvxMix, FormatPrintsBothFormsWithTheFinalBlank) {
  const std::string song = R"({"Time":215.3,"Intro":12.5,"Protect":30,"FadeInLen":1.5,
    "FadeOutLen":3,"StartTime":0.25,"MixOut":210,"StartVol":80,"EndVol":100,"NoAutoMix":true,
    "Category":"Поп","Mood":"Весёлое","Sex":"Ж","Language":"Русский","DayPart":"Утро"})";
  // --long gives the numeric keys and then the text keys, exactly kLongForm. Plain format gives
  // only the numeric part, here as the "mix" member.
  auto longForm = RunKvx({"mix", "format", "--long"}, song);
  ASSERT_EQ(longForm.exitCode, 0) << longForm.err;
  EXPECT_EQ(longForm.out, std::string(kLongForm) + "\n");
  auto shortForm = RunKvx({"mix", "format", "--json"}, song);
  EXPECT_EQ(nlohmann::json::parse(shortForm.out)["mix"],
            "TM=215300 IN=12500 LN=30000 FI=1500 FO=3000 ST=250 MO=210000 VS=80 VE=100 DA=1 ");
  // Missing members are those of a reset song.
  EXPECT_EQ(RunKvx({"mix", "format"}, "{}").out, "VS=0 VE=0 \n");
}

TEST(KvxMix, UsageAndInputErrors) {
  // Exit 2 marks a usage error, 3 input that cannot be read as a song, and 0 the help.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
  } cases[] = {
      {{"mix", "parse"}, "", 2},           {{"mix", "format", "--bogus"}, "{}", 2},
      {{"mix", "format"}, "not json", 3},  {{"mix", "format"}, R"({"Time":"long"})", 3},
      {{"mix", "parse", "--help"}, "", 0},
  };
  for (const Case& c : cases) {
    auto r = RunKvx(c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << ": " << r.err;
    // Only input errors are checked for the "kvx: " prefix. rfind at position 0 returns 0 only
    // when err starts with it.
    if (c.exitCode == 3) {
      EXPECT_EQ(r.err.rfind("kvx: ", 0), 0u) << r.err;
    }
  }
}

TEST(KvxEsr, ShowsAFileWrittenByAnotherTool) {
  auto r = RunKvx({"esr", "show", "--json", KVX_TEST_DATA "/other_tool.esr"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto shown = nlohmann::json::parse(r.out);
  EXPECT_EQ(shown["FilesOnThisDir"], 1);
  EXPECT_EQ(shown["Count"], 5);
  ASSERT_EQ(shown["songs"].size(), 2u);  // song 2 has no title, 3 and 5 no keys
  const auto& one = shown["songs"][0];
  EXPECT_EQ(one["number"], 1);
  EXPECT_EQ(one["Path"], "\\ROCK\\SONG.MP3");
  EXPECT_EQ(one["Title"], "Song One");
  EXPECT_EQ(one["Language"], "Русский");
  EXPECT_EQ(one["Protect"], 30.0);
  EXPECT_EQ(one["DayPart"], "*");
  const auto& four = shown["songs"][1];
  EXPECT_EQ(four["number"], 4);
  EXPECT_EQ(four["Path"], "\\POP\\ПОП.MP3");
  EXPECT_EQ(four["Title"], "Поп");

  auto human = RunKvx({"esr", "show", KVX_TEST_DATA "/other_tool.esr"});
  ASSERT_EQ(human.exitCode, 0);
  // The text form begins with the two header lines and a blank line, then gives each song as "N:
  // number" with its members indented by two spaces.
  EXPECT_EQ(human.out.rfind("FilesOnThisDir: 1\nCount: 5\n\nN: 1\n  Path: \\ROCK\\SONG.MP3\n", 0),
            0u)
      << human.out;
  EXPECT_NE(human.out.find("\nN: 4\n  Path: \\POP\\ПОП.MP3\n"), std::string::npos);
}

// A large file's songs are written out as they are read: the JSON is never held whole, and the
// memory taken stays near the file's own size.
TEST(KvxEsr, ALargeFileIsShownInBoundedMemory) {
  constexpr int kSongs = 200000;
  test::TempFolder temp;
  std::string text = "[Songs]\r\n";
  // At six digits each song takes four keys of about 126 bytes in all, so the file is some 25 MB.
  for (int n = 1; n <= kSongs; ++n) {
    const std::string N = std::to_string(n);
    text += "Path" + N + "=\\ROCK\\SONG" + N + ".MP3\r\nTitle" + N + "=Song number " + N +
            "\r\nArtist" + N + "=Artist\r\nMixs" + N + "=TM=215300 IN=12500 LN=30000\r\n";
  }
  text += "FilesOnThisDir=1\r\nCount=" + std::to_string(kSongs) + "\r\n";
  const auto file = temp.Write("large.esr", text);

  // The run is capped at three times the file's size plus 256 MiB of memory, and at 300 seconds.
  auto r = RunKvx({"esr", "show", "--json", file.string()}, "",
                  {.memoryBytes = 3 * text.size() + (256 << 20), .seconds = 300});

  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The output opens with a brace, holds the last song's title, and ends with a closing brace and
  // a newline, so the stream ran to the end.
  EXPECT_EQ(r.out.rfind("{", 0), 0u);
  EXPECT_NE(r.out.find("Song number " + std::to_string(kSongs) + "\""), std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
}

TEST(KvxEsr, NothingToShowAndErrors) {
  test::TempFolder temp;
  auto empty = temp.Write("empty.esr", "[Songs]\r\nFilesOnThisDir=0\r\nCount=0\r\n");
  auto r = RunKvx({"esr", "show", "--json", empty.string()});
  // A file with no songs exits with 1 yet still prints JSON with an empty songs array.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(nlohmann::json::parse(r.out)["songs"].size(), 0u);

  auto missing = RunKvx({"esr", "show", (temp / "missing.esr").string()});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_NE(missing.err.find("missing.esr"), std::string::npos);
  // A pipe is refused, not waited on.
  ASSERT_EQ(::mkfifo((temp / "pipe.esr").c_str(), 0600), 0);
  auto pipe = RunKvx({"esr", "show", (temp / "pipe.esr").string()});
  // The fifo has no writer, so exit 3 with the not-a-regular-file message shows it is refused
  // before any read.
  EXPECT_EQ(pipe.exitCode, 3);
  EXPECT_NE(pipe.err.find("Не является обычным файлом"), std::string::npos) << pipe.err;
  EXPECT_EQ(RunKvx({"esr", "show"}).exitCode, 2);
}

}  // namespace
}  // namespace kvx
