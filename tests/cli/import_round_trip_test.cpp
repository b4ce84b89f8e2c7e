// An exported demo base imported again with kvx: the same songs, field for field, and the same
// audio.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/song_path.h"
#include "import/import_fixture.h"
#include "support/mp3_files.h"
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

TEST_F(ImportRoundTripTest, AnExportedDemoBaseComesBackFieldForFieldWithTheSameAudio) {
  const fs::path source = tmp / "source";
  ASSERT_EQ(RunKvx({"base", "demo", source.string(), "--songs", "12", "--seed", "7"}).exitCode, 0);
  // Another tool wrote one row's path with a "/".
  {
    auto table = OpenSongTable(SongTablePathOf(source.string()));
    std::string path = RowsOf(source).begin()->first;
    ASSERT_TRUE(table->First() && table->Locate(path));
    path[path.rfind('\\')] = '/';
    table->Edit();
    table->SetText("FPath", path);
    table->Post();
  }
  const std::map<std::string, TSongData> want = RowsOf(source);
  ASSERT_EQ(want.size(), 12u);
  // What the trip has to carry: texts of several words, times that binary cannot hold exactly.
  auto some = [&](auto has) {
    return std::any_of(want.begin(), want.end(), [&](const auto& row) { return has(row.second); });
  };
  auto words = [](const auto& text) { return text.view().find(' ') != std::string_view::npos; };
  ASSERT_TRUE(some([&](const TSongData& s) { return words(s.Category); }));
  ASSERT_TRUE(some([&](const TSongData& s) { return words(s.Mood); }));
  ASSERT_TRUE(some([&](const TSongData& s) { return words(s.DayPart); }));
  ASSERT_TRUE(some([](const TSongData& s) { return std::fmod(s.MixOut * 8, 1) != 0; }));
  ASSERT_TRUE(
      some([](const TSongData& s) { return s.Path.view().find('/') != std::string_view::npos; }));

  // The audio of each song as the source base holds it, before the export tags anything.
  std::map<std::string, std::string> audio;
  {
    PathResolver resolver;
    for (const auto& [path, song] : want)
      audio[path] = AudioOf(*resolver.Join(source / "Music", path));
  }

  // Every row comes back whole, every time to the millisecond, its path in the table's form.
  auto expectBase = [&](const fs::path& dir, bool withFiles) {
    std::map<std::string, TSongData> got = RowsOf(dir);
    ASSERT_EQ(got.size(), want.size());
    PathResolver resolver;
    for (auto [path, song] : want) {
      song.Path = TableSongPath(path);
      song.DateAdd = TodayDate();
      ASSERT_TRUE(got.count(song.Path.str())) << song.Path.str();
      EXPECT_TRUE(SameSong(got[song.Path.str()], song));
      std::optional<fs::path> file = resolver.Join(dir / "Music", song.Path);
      if (withFiles)
        EXPECT_EQ(AudioOf(*file), audio[path]) << path;
      else
        EXPECT_FALSE(fs::exists(*file)) << path;
    }
  };

  struct Case {
    std::string copy;
    std::vector<std::string> tagOptions;  // none: the files stay untagged
  } cases[] = {
      {"none", {}},
      {"flat", {"--tag-comment"}},
      {"tree", {"--tag-mix"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    const fs::path out = tmp / ("out-" + c.copy);
    fs::create_directories(out);
    std::vector<std::string> exportArgs{
        "export", "--all",  "--base",     source.string(), "--copy",
        c.copy,   "--dest", out.string(), "--esr",         (out / "songs.esr").string()};
    exportArgs.insert(exportArgs.end(), c.tagOptions.begin(), c.tagOptions.end());
    KvxResult exported = RunKvx(exportArgs);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;

    const fs::path fromEsr = tmp / ("esr-" + c.copy);
    ASSERT_EQ(RunKvx({"base", "create", fromEsr.string()}).exitCode, 0);
    KvxResult imported = RunKvx({"import-esr", (out / "songs.esr").string(), "--base",
                                 fromEsr.string(), "--music", (fromEsr / "Music").string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_TRUE(imported.out.ends_with("\nИмпорт 12 файлов из 12 выполнен!\n")) << imported.out;
    expectBase(fromEsr, c.copy != "none");
    if (c.tagOptions.empty()) continue;

    const fs::path fromTags = tmp / ("mp3-" + c.copy);
    ASSERT_EQ(RunKvx({"base", "create", fromTags.string()}).exitCode, 0);
    std::vector<std::string> args{"import-mp3"};
    for (const auto& f : Mp3FilesBelow(out)) args.push_back(f);
    for (const char* a : {"--move", "--base"}) args.push_back(a);
    args.push_back(fromTags.string());
    args.push_back("--music");
    args.push_back((fromTags / "Music").string());
    imported = RunKvx(args);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_TRUE(imported.out.ends_with("\nИмпорт 12 файлов из 12 выполнен!\n")) << imported.out;
    expectBase(fromTags, true);
    EXPECT_TRUE(Mp3FilesBelow(out).empty());  // moved
  }
}

}  // namespace
}  // namespace kvx::test
