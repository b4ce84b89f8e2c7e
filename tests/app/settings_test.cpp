/*
 * Exercises the Settings class and its file-locating helpers against files in a temporary folder.
 * Reading a missing file falls back to the default base and music paths and creates nothing.
 * Writing keeps unrelated sections, stores both keys, cuts an over-long folder and creates missing
 * parent folders. The file is found beside the program, then in the user's configuration folder,
 * then beside the program again. A write that cannot succeed throws a runtime_error naming the
 * file.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "support/temp_folder.h"

namespace kvx::app {
namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Reading a missing file must neither fail nor create it.
TEST(Settings, MissingFileGivesDefaultsAndIsNotCreated) {
  test::TempFolder temp;
  Settings settings(temp / "kvexchange.ini");
  settings.ReadIni();
  EXPECT_EQ(settings.BasePath(), DefaultBasePath());
  EXPECT_EQ(settings.MusicPath(), DefaultMusicPath());
  EXPECT_FALSE(std::filesystem::exists(temp / "kvexchange.ini"));
  EXPECT_EQ(SettingsFileOf("/opt/kvx/kvexchange"),
            std::filesystem::path("/opt/kvx/kvexchange.ini"));
}

TEST(Settings, WritesBothKeysKeepsOtherLinesAndCutsLongFolders) {
  test::TempFolder temp;
  const auto file =
      temp.Write("kvexchange.ini", "[Other]\r\nKey=1\r\n[Setting]\r\nBasePath=/old\r\n");
  Settings settings(file);
  settings.ReadIni();
  EXPECT_EQ(settings.BasePath(), "/old");
  EXPECT_EQ(settings.MusicPath(), DefaultMusicPath());  // a missing key
  // "/" plus 299 "б" comes back as "/" plus 254, so the cut keeps 255 characters rather than 255
  // bytes, since each "б" takes two bytes in UTF-8.
  settings.SetBasePath("/" + Repeat("б", 299));
  settings.WriteIni();

  Settings again(file);
  again.ReadIni();
  EXPECT_EQ(again.BasePath(), "/" + Repeat("б", 254));
  EXPECT_EQ(again.MusicPath(), DefaultMusicPath());
  const std::string text = test::ReadAll(file);
  // The [Other] section and its CRLF line endings must survive the rewrite.
  EXPECT_NE(text.find("[Other]\r\nKey=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("MusicPath="), std::string::npos);
}

TEST(Settings, FileBesideTheProgramElseInTheUsersConfigurationFolder) {
  test::TempFolder temp;
  const auto program = temp / "bin" / "kvexchange";
  const auto copied = temp / "copied" / "kvexchange";
  temp.Write("copied/kvexchange.ini", "[Setting]\r\n");
  const std::string xdg = (temp / "xdg").string();
  const std::string home = (temp / "home").string();
  struct Case {
    std::filesystem::path program;
    std::map<std::string, std::string> environment;
    std::filesystem::path file;
  };
  // A settings file beside the program wins. Otherwise an absolute XDG_CONFIG_HOME is used, and an
  // empty or relative one falls back to HOME/.config. With neither variable set, the file goes
  // beside the program.
  const Case cases[] = {
      {copied, {{"XDG_CONFIG_HOME", xdg}, {"HOME", home}}, copied.parent_path() / "kvexchange.ini"},
      {program, {{"XDG_CONFIG_HOME", xdg}, {"HOME", home}}, temp / "xdg/kvexchange/kvexchange.ini"},
      {program, {{"HOME", home}}, temp / "home/.config/kvexchange/kvexchange.ini"},
      {program,
       {{"XDG_CONFIG_HOME", ""}, {"HOME", home}},
       temp / "home/.config/kvexchange/kvexchange.ini"},
      {program,
       {{"XDG_CONFIG_HOME", "rel"}, {"HOME", home}},
       temp / "home/.config/kvexchange/kvexchange.ini"},
      {program, {}, temp / "bin/kvexchange.ini"},
  };
  for (const Case& c : cases) {
    // Answers lookups from the case's map and returns null for unset names, as getenv does.
    const auto environment = [&c](const char* name) -> const char* {
      const auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(SettingsFileFor(c.program, environment), c.file) << c.file;
  }
}

TEST(Settings, SavingMakesTheConfigurationFolder) {
  test::TempFolder temp;
  // Reading must not create the configuration folder; writing creates the whole missing chain.
  Settings settings(temp / "config" / "kvexchange" / "kvexchange.ini");
  settings.ReadIni();
  EXPECT_FALSE(std::filesystem::exists(temp / "config"));
  settings.SetBasePath("/radio/base");
  settings.WriteIni();
  Settings again(settings.File());
  again.ReadIni();
  EXPECT_EQ(again.BasePath(), "/radio/base");
}

TEST(Settings, AFailedWriteSaysWhichFile) {
  test::TempFolder temp;
  // A plain file sits where a folder must go, so the write cannot succeed and the error must give
  // the full path.
  temp.Write("plain", "a file where a folder should be");
  Settings settings(temp / "plain" / "kvexchange.ini");
  settings.ReadIni();
  try {
    settings.WriteIni();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to write to " + (temp / "plain" / "kvexchange.ini").string());
  }
}

}  // namespace
}  // namespace kvx::app
