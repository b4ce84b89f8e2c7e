#include "common/utf8_path.h"

#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "common/song_path.h"
#include "support/temp_folder.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

const std::string kLongName = std::string(200, 'x') + ".mp3";

// Names a song base may hold, made on the disk and listed back unchanged.
TEST(Utf8Path, NamesSurviveTheFileSystem) {
  TempFolder dir;
  for (const std::string name :
       {"Ёлка и ёж.mp3", "№5 — «Песня».mp3", "Zoë Café.mp3", "日本.mp3", kLongName.c_str()}) {
    const fs::path file = PathFromUtf8(Utf8FromPath(dir.path()) + "/" + name);
    EXPECT_EQ(Utf8FromPath(file.filename()), name);
    test::WriteBytes(file, "x");
    ASSERT_TRUE(fs::is_regular_file(file)) << name;
    bool listed = false;
    for (const auto& e : fs::directory_iterator(dir.path()))
      listed = listed || Utf8FromPath(e.path().filename()) == name;
    EXPECT_TRUE(listed) << name;
  }
}

TEST(Utf8Path, GenericTextSeparatesWithSlashes) {
  const fs::path p = PathFromUtf8("Музыка/Рок") / PathFromUtf8("Песня.mp3");
  EXPECT_EQ(GenericUtf8FromPath(p), "Музыка/Рок/Песня.mp3");
  EXPECT_EQ(Utf8FromPath(PathFromUtf8("")), "");
  EXPECT_EQ(GenericUtf8FromPath(PathFromUtf8("a/b/")), "a/b/");
}

// A song path in the table's form finds its file whatever case and separators the disk and the
// folder's spelling use.
TEST(Utf8Path, SongPathsJoinBelowCyrillicFolders) {
  TempFolder dir;
  const fs::path music = PathFromUtf8(Utf8FromPath(dir.path()) + "/Музыка №1");
  fs::create_directories(music / PathFromUtf8("Рок/Ёлки"));
  test::WriteBytes(music / PathFromUtf8("Рок/Ёлки/Песня №5.mp3"), "x");
  test::WriteBytes(music / PathFromUtf8(kLongName), "x");
  struct Case {
    std::string folder;  // UTF-8, as a user or the settings give it
    std::string songPath;
    std::string file;  // the file found, below the folder
  };
  const std::string base = GenericUtf8FromPath(music);
  for (const Case& c : std::initializer_list<Case>{
           {base, "\\РОК\\ЁЛКИ\\ПЕСНЯ №5.MP3", "Рок/Ёлки/Песня №5.mp3"},
           {base + "/", "\\рок\\ёлки\\песня №5.mp3", "Рок/Ёлки/Песня №5.mp3"},
           {base + "/./Рок/..", "/РОК/ЁЛКИ/ПЕСНЯ №5.MP3", "Рок/Ёлки/Песня №5.mp3"},
           {base, "\\" + std::string(200, 'X') + ".MP3", kLongName}}) {
    PathResolver resolver;
    const auto joined = resolver.Join(PathFromUtf8(c.folder), Utf8ToCp1251(c.songPath));
    ASSERT_TRUE(joined) << c.songPath;
    EXPECT_TRUE(fs::is_regular_file(*joined)) << Utf8FromPath(*joined);
    EXPECT_TRUE(fs::equivalent(*joined, music / PathFromUtf8(c.file))) << Utf8FromPath(*joined);
  }
}

}  // namespace
}  // namespace kvx
