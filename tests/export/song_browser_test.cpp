/*
 * Tests SongBrowser against a real song table built in a temporary folder. SetUp creates the base,
 * adds four songs and points the browser at the folder. The browser opens its table only through
 * the callback it is constructed with. The tests then list root values with ShowRoot, list songs
 * with ShowSong, and switch the root field. They also check that a failed query keeps the earlier
 * listings, and how SongTablePath is built from the base path.
 */
#include "export/song_browser.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "support/song_rows.h"
#include "support/temp_folder.h"

namespace kvx {
namespace {

// Titles are held in CP1251, so they are turned into UTF-8 to compare with the literals.
std::vector<std::string> Titles(const SongBrowser& browser) {
  std::vector<std::string> out;
  for (const auto& item : browser.SongItems()) out.push_back(Cp1251ToUtf8(item.Title.view()));
  return out;
}

class SongBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateSongBase(temp_.path());
    test::AddSongs(temp_.path(), {{"Вечер", "\\ROCK\\V.MP3", "Бэнд", "Рок", 45000},
                                  {"Альфа", "\\POP\\A.MP3", "Артист", "Поп", 45001},
                                  {"Бета", "\\POP\\B.MP3", "Бэнд", "Поп", 45000},
                                  {"Долгий", "\\" + std::string(200, 'L'), "", "Рок", 0}});
    // Given with a trailing "/"; the path test shows the table path comes out the same with or
    // without it.
    browser_.SetBasePath(temp_.path().string() + "/");
  }
  test::TempFolder temp_;
  int opened_ = 0;
  SongBrowser browser_{[this](const std::filesystem::path& p) {
    ++opened_;
    return OpenSongTable(p);
  }};
};

TEST_F(SongBrowserTest, ListsRootValuesAndTheSongsOfOneOrAll) {
  EXPECT_EQ(browser_.SongTablePath(), (temp_.path() / "BaseSong.db").string());
  browser_.ShowRoot();
  // Two distinct category values, "Рок" and "Поп", with "Поп" listed first.
  ASSERT_EQ(browser_.Roots().size(), 2u);
  EXPECT_EQ(Cp1251ToUtf8(browser_.Roots()[0]), "Поп");
  // nullptr lists every root's songs, in title order (Альфа, Бета, Вечер, Долгий), not in the
  // order they were added.
  browser_.ShowSong(nullptr);
  EXPECT_EQ(Titles(browser_), (std::vector<std::string>{"Альфа", "Бета", "Вечер", "Долгий"}));
  // Roots()[1] is "Рок", so only its two songs are listed.
  browser_.ShowSong(&browser_.Roots()[1]);
  EXPECT_EQ(Titles(browser_), (std::vector<std::string>{"Вечер", "Долгий"}));
  // The long path is held cut to 160 characters; title and artist come with it.
  const TSongItem& longOne = browser_.SongItems()[1];
  // The stored path is "\\" plus 200 'L's, 201 characters; it is held as 160: the backslash and
  // 159 'L's.
  EXPECT_EQ(longOne.Path.view(), "\\" + std::string(159, 'L'));
  EXPECT_EQ(Cp1251ToUtf8(browser_.SongItems()[0].Artist.view()), "Бэнд");

  browser_.SetRootField(RootFieldOfType(1));
  browser_.ShowRoot();
  // Type 1 also gives three values, the empty one included.
  EXPECT_EQ(browser_.Roots().size(), 3u);  // "", "Артист", "Бэнд"
  browser_.SetRootField(RootFieldOfType(2));
  browser_.ShowRoot();
  EXPECT_EQ(browser_.Roots().size(), 3u);
  EXPECT_EQ(RootFieldOfType(0), RootField::Category);
  // An unknown type such as 7 falls back to Category, as type 0 does.
  EXPECT_EQ(RootFieldOfType(7), RootField::Category);
}

TEST_F(SongBrowserTest, AFailedQueryKeepsWhatWasListed) {
  browser_.ShowRoot();
  browser_.ShowSong(nullptr);
  browser_.SetBasePath((temp_.path() / "nowhere").string());
  // The base now points at a missing folder, so both queries throw.
  EXPECT_THROW(browser_.ShowRoot(), std::exception);
  EXPECT_THROW(browser_.ShowSong(nullptr), std::exception);
  // The two roots and four songs from before the failed calls are still listed.
  EXPECT_EQ(browser_.Roots().size(), 2u);
  EXPECT_EQ(browser_.SongItems().size(), 4u);
}

TEST(SongBrowserPath, BaseFolderWithOrWithoutSeparatorAndEmpty) {
  SongBrowser browser{[](const std::filesystem::path& p) { return OpenSongTable(p); }};
  browser.SetBasePath("");
  // An empty base gives the bare table file name.
  EXPECT_EQ(browser.SongTablePath(), "BaseSong.db");
  browser.SetBasePath("/base/");
  const std::string with = browser.SongTablePath();
  browser.SetBasePath("/base");
  EXPECT_EQ(browser.SongTablePath(), with);
  browser.SetBasePath("/" + std::string(300, 'b'));
  // A base of 301 characters is cut, so the path is exactly kSettingCapacity long.
  EXPECT_EQ(browser.SongTablePath().size(), kSettingCapacity);
}

}  // namespace
}  // namespace kvx
