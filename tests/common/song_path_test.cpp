/*
 * Checks how a song path written in the table's form, backslashed and upper-case, is judged, cut
 * up, normalised and mapped onto a real file below a music folder. IsSafeSongPath and
 * PathResolver::Join must agree on which paths to refuse. Join matches each path part against the
 * folder's listing while ignoring case, including Cyrillic in CP1251. The resolver keeps listings
 * from earlier calls, so files made or removed during a run must be reported through Added and
 * Removed before Join can see the change.
 */
#include "common/song_path.h"

#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "common/utf8_path.h"
#include "support/temp_folder.h"

namespace kvx {
namespace {

using test::TempFolder;

// Empty parts, "." and ".." parts, drive or stream colons, embedded zero bytes and '?' from a
// failed encoding conversion are all refused, while dots inside a name are allowed.
TEST(SongPath, RefusesPathsThatCouldLeaveTheFolder) {
  struct Case {
    std::string_view path;
    bool safe;
  } cases[] = {
      {"\\ROCK\\SONG.MP3", true},
      {"ROCK\\SONG.MP3", true},
      {"\\SONG..MP3", true},
      {"\\...\\SONG.MP3", true},
      {"", false},
      {"\\", false},
      {"\\\\", false},
      {"..\\SONG.MP3", false},
      {"\\ROCK\\..\\..\\SONG.MP3", false},
      {"\\ROCK/../../SONG.MP3", false},
      {"\\.\\SONG.MP3", false},
      {"\\ROCK\\.", false},
      {"C:\\SONG.MP3", false},
      {"\\ROCK\\A:B.MP3", false},
      {std::string_view("\\A\0B.MP3", 8), false},
      {"\\?????.MP3", false},  // a text lost to a conversion
      {"\\ROCK?\\SONG.MP3", false},
  };
  // The NUL case is built with an explicit length of 8, so the zero byte really reaches
  // IsSafeSongPath.
  for (const auto& c : cases) EXPECT_EQ(IsSafeSongPath(c.path), c.safe) << c.path;

  TempFolder dir;
  PathResolver resolver;
  // Join must refuse the same paths on its own, so a caller that skips IsSafeSongPath still cannot
  // leave the folder.
  for (const auto& c : cases)
    if (!c.safe) {
      EXPECT_FALSE(resolver.Join(dir.path(), c.path)) << c.path;
    }
}

// Both '\\' and '/' count as separators, so "/A\\B/C.MP3" gives "C.MP3", and a trailing separator
// gives an empty name.
TEST(SongPath, FileNameIsTheTextAfterTheLastSeparatorOfEitherKind) {
  struct Case {
    std::string_view path, name;
  } cases[] = {
      {"\\ROCK\\SONG.MP3", "SONG.MP3"},
      {"\\ROCK/SLASH.MP3", "SLASH.MP3"},
      {"/A\\B/C.MP3", "C.MP3"},
      {"SONG.MP3", "SONG.MP3"},
      {"\\ROCK\\", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SongFileName(c.path), c.name) << c.path;
}

// Forward slashes become backslashes, a missing leading backslash is added, and letters are
// upper-cased, including Cyrillic in CP1251.
TEST(SongPath, TableFormHasBackslashesALeadingOneAndUpperCase) {
  struct Case {
    std::string path, table;
  } cases[] = {
      {"\\ROCK\\SONG.MP3", "\\ROCK\\SONG.MP3"},
      {"/ETC/X.MP3", "\\ETC\\X.MP3"},
      {"\\ROCK/SLASH.MP3", "\\ROCK\\SLASH.MP3"},
      {"rock\\song.mp3", "\\ROCK\\SONG.MP3"},
      {Utf8ToCp1251("\\рок\\ёлка.mp3"), Utf8ToCp1251("\\РОК\\ЁЛКА.MP3")},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TableSongPath(c.path), c.table) << c.path;
    // The table form must be a fixed point: converting it again changes nothing.
    EXPECT_EQ(TableSongPath(c.table), c.table) << c.table;
  }
}

TEST(SongPath, FindsMixedCaseNamesFromAnUpperCasePath) {
  TempFolder dir;
  auto file = dir.Write("Rock/Queen/Bohemian Rhapsody.mp3", "x");
  PathResolver resolver;
  // Both an upper-case backslashed path and a lower-case slashed path land on the mixed-case file
  // that already exists.
  EXPECT_EQ(resolver.Join(dir.path(), "\\ROCK\\QUEEN\\BOHEMIAN RHAPSODY.MP3"), file);
  EXPECT_EQ(resolver.Join(dir.path(), "rock/queen/bohemian rhapsody.Mp3"), file);
}

// Existing folders keep their disk spelling, and parts with no match keep the spelling from the
// song path, so "\\ROCK\\POP" becomes "Rock/POP".
TEST(SongPath, PlacesANewFileUnderTheExistingFolderOfOtherCase) {
  TempFolder dir;
  std::filesystem::create_directories(dir / "Rock/Queen");
  PathResolver resolver;
  EXPECT_EQ(resolver.Join(dir.path(), "\\ROCK\\QUEEN\\NEW.MP3"), dir / "Rock/Queen/NEW.MP3");
  EXPECT_EQ(resolver.Join(dir.path(), "\\ROCK\\POP\\NEW.MP3"), dir / "Rock/POP/NEW.MP3");
  EXPECT_EQ(resolver.Join(dir.path(), "\\JAZZ\\NEW.MP3"), dir / "JAZZ/NEW.MP3");
}

TEST(SongPath, MatchesCyrillicNamesIgnoringCase) {
  TempFolder dir;
  auto song = dir.Write(PathFromUtf8("Русский рок/Ёлка и ель.mp3"), "x");
  auto other = dir.Write(PathFromUtf8("Україна/їжак.mp3"), "x");
  PathResolver resolver;
  // The song path is CP1251 while the disk names are UTF-8, so matching has to convert as well as
  // fold case.
  EXPECT_EQ(resolver.Join(dir.path(), Utf8ToCp1251("\\РУССКИЙ РОК\\ЁЛКА И ЕЛЬ.MP3")), song);
  EXPECT_EQ(resolver.Join(dir.path(), Utf8ToCp1251("\\русский рок\\ёлка и ель.mp3")), song);
  // ї pairs with Ї in the letter tables.
  EXPECT_EQ(resolver.Join(dir.path(), Utf8ToCp1251("\\УКРАЇНА\\ЇЖАК.MP3")), other);
  // A name not there stays as given, converted to the disk's encoding.
  EXPECT_EQ(resolver.Join(dir.path(), Utf8ToCp1251("\\РУССКИЙ РОК\\НОВАЯ.MP3")),
            dir / PathFromUtf8("Русский рок/НОВАЯ.MP3"));
}

TEST(SongPath, PrefersTheExactNameAndChoosesTheSameOtherwise) {
  TempFolder dir;
  std::filesystem::create_directories(dir / "rock");
  // Three folders differing only in case can exist only on a case-sensitive file system, so the
  // test skips otherwise.
  if (std::filesystem::exists(dir / "ROCK")) GTEST_SKIP() << "the file system ignores case";
  std::filesystem::create_directories(dir / "ROCK");
  std::filesystem::create_directories(dir / "Rock");
  PathResolver resolver;
  EXPECT_EQ(resolver.Join(dir.path(), "\\ROCK\\A.MP3"), dir / "ROCK/A.MP3");
  EXPECT_EQ(resolver.Join(dir.path(), "\\rock\\A.MP3"), dir / "rock/A.MP3");
  // None exact: the same one every time, whatever order the folder lists in.
  EXPECT_EQ(resolver.Join(dir.path(), "\\rOCK\\A.MP3"), dir / "ROCK/A.MP3");
}

TEST(SongPath, StaysBelowTheFolder) {
  TempFolder dir;
  PathResolver resolver;
  // A leading separator anchors at the music folder, not at the file system's root.
  EXPECT_EQ(resolver.Join(dir.path(), "/etc/passwd"), dir / "etc/passwd");
  // A doubled leading backslash is not taken as a network share, and the path stays below the
  // folder.
  EXPECT_EQ(resolver.Join(dir.path(), "\\\\server\\share\\A.MP3"), dir / "server/share/A.MP3");
}

TEST(SongPath, CacheFollowsWhatTheRunMakesAndRemoves) {
  TempFolder dir;
  PathResolver resolver;
  EXPECT_EQ(resolver.Join(dir.path(), "\\ROCK\\A.MP3"), dir / "ROCK/A.MP3");

  // Made behind the resolver's back: the listing of this run does not see it.
  std::filesystem::create_directories(dir / "Rock");
  // The resolver reuses its first listing, so the new "Rock" is not seen and the join keeps
  // "ROCK".
  EXPECT_EQ(resolver.Join(dir.path(), "\\ROCK\\A.MP3"), dir / "ROCK/A.MP3");

  // Added makes the folder visible, and a case-insensitive match now wins over the spelling as
  // given.
  resolver.Added(dir / "Rock");
  EXPECT_EQ(resolver.Join(dir.path(), "\\ROCK\\A.MP3"), dir / "Rock/A.MP3");
  dir.Write("Rock/a.mp3", "x");
  // The file's own listing entry "a.mp3" is now preferred over the spelled name "A.MP3".
  resolver.Added(dir / "Rock/a.mp3");
  EXPECT_EQ(resolver.Join(dir.path(), "\\ROCK\\A.MP3"), dir / "Rock/a.mp3");

  std::filesystem::remove_all(dir / "Rock");
  // The trailing slash in the removed path must not stop the entry, and what was listed below it,
  // from being dropped.
  resolver.Removed(dir / "Rock/");
  EXPECT_EQ(resolver.Join(dir.path(), "\\ROCK\\A.MP3"), dir / "ROCK/A.MP3");

  // Made again: its old listing went with it.
  std::filesystem::create_directories(dir / "Rock");
  // After removal and re-creation, Rock's old listing must not come back, or the stale "a.mp3"
  // would be returned.
  resolver.Added(dir / "Rock");
  EXPECT_EQ(resolver.Join(dir.path(), "\\ROCK\\A.MP3"), dir / "Rock/A.MP3");
}

// "", "." and "./" all name the current folder, so Added and Removed must reach the same cached
// listing however the folder is spelled.
TEST(SongPath, CacheFollowsChangesBelowARelativeFolder) {
  TempFolder dir;
  // The destructor restores the old working folder even when an assertion leaves the test early.
  struct InFolder {
    std::filesystem::path old = std::filesystem::current_path();
    explicit InFolder(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    ~InFolder() { std::filesystem::current_path(old); }
  } in(dir.path());
  std::filesystem::create_directory("Rock");
  PathResolver resolver;
  for (const char* folder : {"", ".", "./"}) {
    SCOPED_TRACE(folder);
    auto joined = resolver.Join(folder, "\\ROCK\\A.MP3");
    ASSERT_TRUE(joined);
    // lexically_normal evens out "./" prefixes, so all three spellings compare to the same
    // relative path.
    EXPECT_EQ(joined->lexically_normal(), "Rock/A.MP3");
    dir.Write("Rock/a.mp3", "x");
    resolver.Added(std::filesystem::path(folder) / "Rock/a.mp3");
    EXPECT_EQ(resolver.Join(folder, "\\ROCK\\A.MP3")->lexically_normal(), "Rock/a.mp3");
    std::filesystem::remove("Rock/a.mp3");
    // The file is removed again so the next spelling of the folder starts from the same state.
    resolver.Removed("Rock/a.mp3");
  }
}

TEST(SongPath, AMissingFolderJoinsAsGiven) {
  TempFolder dir;
  PathResolver resolver;
  // When the base folder itself is missing, no listing is possible, and every part is appended
  // exactly as spelled.
  EXPECT_EQ(resolver.Join(dir / "missing", "\\ROCK\\A.MP3"), dir / "missing/ROCK/A.MP3");
}

}  // namespace
}  // namespace kvx
