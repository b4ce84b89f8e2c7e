// An exported demo base imported again with kvx: the same songs, field for field, and the same
// audio.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/song_path.h"
#include "import/import_fixture.h"
#include "support/run_kvx.h"

namespace kvx::test {
namespace {

using ImportRoundTripTest = ImportFixture;

// The audio of an MP3 file: its bytes after an ID3v2 tag.
std::string AudioOf(const fs::path& file) {
  std::string bytes = ReadAll(file);
  if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0) return bytes;
  std::size_t size = 0;
  for (int i = 6; i < 10; ++i) size = size * 128 + (static_cast<unsigned char>(bytes[i]) & 0x7F);
  size += bytes[5] & 0x10 ? 20 : 10;  // the header, and the footer when there is one
  return bytes.substr(std::min(size, bytes.size()));
}

// Every row of a base's song table, by path.
std::map<std::string, TSongData> RowsOf(const fs::path& baseDir) {
  auto table = OpenSongTable(SongTablePathOf(baseDir.string()));
  std::vector<std::string> paths;
  table->SelectSongs(RootField::Category, nullptr,
                     [&](const SongListRow& row) { paths.emplace_back(row.Path); });
  std::map<std::string, TSongData> rows;
  for (const auto& path : paths) {
    EXPECT_TRUE(table->First() && table->Locate(path)) << path;
    FillDataFile(*table, rows[path]);
  }
  return rows;
}

std::vector<std::string> Mp3FilesBelow(const fs::path& dir) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().extension() == ".MP3" || e.path().extension() == ".mp3")
      files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(ImportRoundTripTest, AnExportedDemoBaseComesBackFieldForFieldWithTheSameAudio) {
  const fs::path source = tmp / "source";
  ASSERT_EQ(RunKvx({"base", "demo", source.string(), "--songs", "12", "--seed", "7"}).exitCode, 0);
  const std::map<std::string, TSongData> want = RowsOf(source);
  ASSERT_EQ(want.size(), 12u);
  // The audio of each song as the source base holds it, before the export tags anything.
  std::map<std::string, std::string> audio;
  {
    PathResolver resolver;
    for (const auto& [path, song] : want)
      audio[path] = AudioOf(*resolver.Join(source / "Music", path));
  }

  // What a tag carries of a text in its mix string: the format has no quoting, so a text is read
  // back up to its first blank.
  auto carriedByTag = [](TSongData song) {
    auto firstWord = [](auto& text) { text = text.view().substr(0, text.view().find(' ')); };
    firstWord(song.Category);
    firstWord(song.Mood);
    firstWord(song.Sex);
    firstWord(song.Language);
    firstWord(song.DayPart);
    return song;
  };
  // A time read from the source table, written cut into the mix string and stored cut again.
  constexpr double kTwoCuts = 0.0021;
  auto expectBase = [&](const fs::path& dir, bool withFiles, bool fromTags) {
    std::map<std::string, TSongData> got = RowsOf(dir);
    ASSERT_EQ(got.size(), want.size());
    PathResolver resolver;
    for (auto [path, song] : want) {
      song.DateAdd = TodayDate();
      ASSERT_TRUE(got.count(path)) << path;
      EXPECT_TRUE(SameSong(got[path], fromTags ? carriedByTag(song) : song, kTwoCuts));
      std::optional<fs::path> file = resolver.Join(dir / "Music", path);
      if (withFiles)
        EXPECT_EQ(AudioOf(*file), audio[path]) << path;
      else
        EXPECT_FALSE(fs::exists(*file)) << path;
    }
  };

  for (std::string copy : {"none", "flat", "tree"}) {
    SCOPED_TRACE(copy);
    const fs::path out = tmp / ("out-" + copy);
    fs::create_directories(out);
    std::vector<std::string> exportArgs{
        "export", "--all",  "--base",     source.string(), "--copy",
        copy,     "--dest", out.string(), "--esr",         (out / "songs.esr").string()};
    if (copy != "none") {
      exportArgs.push_back("--tag-mix");
      exportArgs.push_back("--tag-comment");
    }
    KvxResult exported = RunKvx(exportArgs);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;

    const fs::path fromEsr = tmp / ("esr-" + copy);
    ASSERT_EQ(RunKvx({"base", "create", fromEsr.string()}).exitCode, 0);
    KvxResult imported = RunKvx({"import-esr", (out / "songs.esr").string(), "--base",
                                 fromEsr.string(), "--music", (fromEsr / "Music").string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out.substr(0, imported.out.find('\n')), "Импорт 12 файлов из 12 выполнен!");
    expectBase(fromEsr, copy != "none", false);
    if (copy == "none") continue;

    const fs::path fromTags = tmp / ("mp3-" + copy);
    ASSERT_EQ(RunKvx({"base", "create", fromTags.string()}).exitCode, 0);
    std::vector<std::string> args{"import-mp3"};
    for (const auto& f : Mp3FilesBelow(out)) args.push_back(f);
    for (const char* a : {"--move", "--base"}) args.push_back(a);
    args.push_back(fromTags.string());
    args.push_back("--music");
    args.push_back((fromTags / "Music").string());
    imported = RunKvx(args);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out.substr(0, imported.out.find('\n')), "Импорт 12 файлов из 12 выполнен!");
    expectBase(fromTags, true, true);
    EXPECT_TRUE(Mp3FilesBelow(out).empty());  // moved
  }
}

}  // namespace
}  // namespace kvx::test
