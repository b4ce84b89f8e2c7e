#include "settings.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/temp_folder.h"

namespace kvx::app {
namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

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
  settings.SetBasePath("/" + Repeat("б", 299));
  settings.WriteIni();

  Settings again(file);
  again.ReadIni();
  EXPECT_EQ(again.BasePath(), "/" + Repeat("б", 254));
  EXPECT_EQ(again.MusicPath(), DefaultMusicPath());
  const std::string text = test::ReadAll(file);
  EXPECT_NE(text.find("[Other]\r\nKey=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("MusicPath="), std::string::npos);
}

TEST(Settings, AFailedWriteSaysWhichFile) {
  test::TempFolder temp;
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
