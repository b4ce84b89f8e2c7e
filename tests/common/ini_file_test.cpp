/*
 * Tests IniFile and the profile-text parser beneath it. Reading matches section and key names
 * without regard to case and trims blanks around values. It strips one pair of matching quotes,
 * lets the first duplicate key and the first section of a name win, and cuts values to 2047 bytes.
 * It reads integers in decimal or 0x/$ hex and falls back to the default on bad input. Writing
 * changes only the affected line or appends new lines ending in CRLF, and a failed write throws
 * runtime_error naming the file. A seeded fuzz loop drives ForEachLineOfSection with random text.
 */
#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "common/profile_text.h"
#include "support/temp_folder.h"

namespace kvx {
namespace {

class Ini : public ::testing::Test {
 protected:
  // Writes raw bytes, so tests control line endings and blanks exactly.
  void Put(const std::string& bytes) { temp_.Write("settings.ini", bytes); }
  std::string Get() const { return test::ReadAll(file_); }

  test::TempFolder temp_;
  // A reference to the folder's path; temp_ is declared first, so it is built before dir_ and
  // file_ use it.
  const fs::path& dir_ = temp_.path();
  const fs::path file_ = temp_ / "settings.ini";
};

TEST_F(Ini, ReadsByTheProfileFileRules) {
  Put("top=outside any section\n"
      "[Setting]\r\n"
      "  BasePath  =  C:\\Kavolta  \r\n"
      "quoted=\"  in quotes  \"\n"
      "single=' x '\n"
      "unmatched=\"half\n"
      "; Commented=yes\n"
      "Dup=first\n"
      "dup=second\n"
      "Empty=\n"
      "Hex1=0x1F\nHex2=$ff\nNeg=-12\nJunk=12ab\nBig=99999999999\nAllBits=0xFFFFFFFF\n"
      "Long=" +
      std::string(3000, 'v') +
      "\n"
      "[Other]\n"
      "Only=here\n"
      "[setting]\n"
      "Later=in a second section of the same name\n");
  IniFile ini(file_);
  struct Case {
    const char *section, *key, *want;
  } cases[] = {
      {"Setting", "BasePath", "C:\\Kavolta"},
      {"SETTING", "basepath", "C:\\Kavolta"},
      {"Setting", "quoted", "  in quotes  "},
      {"Setting", "single", " x "},
      {"Setting", "unmatched", "\"half"},
      {"Setting", "Commented", "def"},
      {"Setting", "; Commented", "def"},
      {"Setting", "dup", "first"},
      {"Setting", "Empty", ""},
      {"Setting", "Only", "def"},
      {"Other", "Only", "here"},
      {"Setting", "top", "def"},
      {"Setting", "Later", "def"},
      {"Missing", "BasePath", "def"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.want) << c.section << "/" << c.key;
  // A 3000-byte value reads back cut to 2047 bytes.
  EXPECT_EQ(ini.ReadString("Setting", "Long", ""), std::string(2047, 'v'));

  struct IntCase {
    const char* key;
    std::int32_t want;
  } ints[] = {{"Hex1", 31}, {"Hex2", 255},   {"Neg", -12}, {"Junk", 7},
              {"Big", 7},   {"AllBits", -1}, {"Empty", 7}, {"Missing", 7}};
  // Junk such as "12ab", a value past 32 bits, an empty value and a missing key all give the
  // default 7. 0xFFFFFFFF wraps to -1.
  for (const IntCase& c : ints) EXPECT_EQ(ini.ReadInteger("Setting", c.key, 7), c.want) << c.key;
}

TEST_F(Ini, MissingFileGivesDefaultsAndIsNotMade) {
  IniFile ini(file_);
  EXPECT_EQ(ini.ReadString("Setting", "BasePath", "C:\\Kavolta"), "C:\\Kavolta");
  EXPECT_EQ(ini.ReadInteger("Setting", "N", -1), -1);
  // Reading alone must never create the file.
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(Ini, WriteMakesFileAndSectionWithCrLf) {
  IniFile ini(file_);
  ini.WriteString("Setting", "BasePath", "C:\\Kavolta");
  ini.WriteString("Setting", "MusicPath", "C:\\Kavolta\\Music");
  // A file that did not exist gets the section header and each key on its own line, all ending in
  // CRLF.
  EXPECT_EQ(Get(), "[Setting]\r\nBasePath=C:\\Kavolta\r\nMusicPath=C:\\Kavolta\\Music\r\n");
}

TEST_F(Ini, WriteKeepsEveryOtherByte) {
  const std::string before =
      "; my settings\n"
      "[First]\n"
      "  a = 1  \n"
      "\n"
      "[Setting]\n"
      "basepath = old ; not a comment\n"
      "Other=kept\n"
      "\n"
      "[Last]\n"
      "z=9";
  struct Case {
    const char *section, *key, *value, *after;
  } cases[] = {
      // replaced in place
      {"SETTING", "BasePath", "new",
       "; my settings\n[First]\n  a = 1  \n\n[Setting]\nBasePath=new\r\nOther=kept\n\n[Last]\nz=9"},
      // appended after the section's last line, before the blank line
      {"Setting", "MusicPath", "m",
       "; my settings\n[First]\n  a = 1  \n\n[Setting]\nbasepath = old ; not a "
       "comment\nOther=kept\n"
       "MusicPath=m\r\n\n[Last]\nz=9"},
      // a last line without its end gets one
      {"Last", "y", "8",
       "; my settings\n[First]\n  a = 1  \n\n[Setting]\nbasepath = old ; not a "
       "comment\nOther=kept\n"
       "\n[Last]\nz=9\r\ny=8\r\n"},
      // a new section at the end
      {"New", "k", "line\r\nbreak=x",
       "; my settings\n[First]\n  a = 1  \n\n[Setting]\nbasepath = old ; not a "
       "comment\nOther=kept\n"
       "\n[Last]\nz=9\r\n[New]\r\nk=line  break=x\r\n"},
  };
  // Each case starts again from the same bytes, so no case depends on an earlier write. The last
  // case shows a CR LF inside a value turned into two spaces, which keeps the value on one line.
  for (const Case& c : cases) {
    Put(before);
    IniFile(file_).WriteString(c.section, c.key, c.value);
    EXPECT_EQ(Get(), c.after) << c.section << "/" << c.key;
  }
}

TEST_F(Ini, EmptySectionGetsItsFirstKeyAfterTheHeader) {
  // A header followed directly by another section: the new key goes right after [Setting], not
  // after the last key of the file.
  Put("[Setting]\r\n[Next]\r\nx=1\r\n");
  IniFile(file_).WriteString("Setting", "BasePath", "b");
  EXPECT_EQ(Get(), "[Setting]\r\nBasePath=b\r\n[Next]\r\nx=1\r\n");
}

TEST_F(Ini, WriteFailureNamesTheFile) {
  std::ofstream(dir_ / "plain") << "a file, not a folder";
  // A path through a regular file cannot be created, so the write must fail.
  IniFile ini(dir_ / "plain" / "settings.ini");
  try {
    ini.WriteString("Setting", "BasePath", "x");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The message names the full path that could not be written.
    EXPECT_EQ(std::string(e.what()),
              "Unable to write to " + (dir_ / "plain" / "settings.ini").string());
  }
  // A folder sitting at the file's own path must also make the write throw.
  fs::create_directory(file_);  // a folder where the file should be
  EXPECT_THROW(IniFile(file_).WriteString("Setting", "BasePath", "x"), std::runtime_error);
}

TEST(ProfileText, RandomLinesNeverCrash) {
  // A fixed seed makes the 2000 rounds the same on every run.
  std::mt19937 rng(99);
  static const char kAlphabet[] = "[]=;\"' \t\r\nAbc0x$-9\x00\xC0";
  // sizeof - 1 drops only the literal's terminating NUL. The embedded \x00 stays, because the
  // string is built with an explicit length.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  for (int round = 0; round < 2000; ++round) {
    // Each round builds up to 119 bytes of brackets, =, ;, quotes, blanks, CR/LF, hex prefixes,
    // NUL and a high byte. Every line reported must keep its value within kProfileValueMax and its
    // span in order. Integer parsing is also run on each key value.
    std::string text(rng() % 120, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    ForEachLineOfSection(text, "Abc", [](const ProfileLine& line, const ProfileSpan& span) {
      EXPECT_LE(line.value.size(), kProfileValueMax);
      EXPECT_LE(span.begin, span.end);
      if (line.kind == ProfileLine::Kind::kKey) ParseProfileInteger(line.value);
    });
  }
}

}  // namespace
}  // namespace kvx
