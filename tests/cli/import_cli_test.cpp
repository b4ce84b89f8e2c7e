// kvx import-esr and kvx import-mp3, run as the binary.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/song_path.h"
#include "import/import_fixture.h"
#include "support/run_kvx.h"

namespace kvx::test {
namespace {

class ImportCliTest : public ImportFixture {
 protected:
  KvxResult Kvx(const std::vector<std::string>& args) { return RunKvx(args); }
  std::vector<std::string> BaseArgs() {
    return {"--base", (tmp / "base").string(), "--music", base.MusicPath.string()};
  }
  KvxResult ImportEsr(const fs::path& file, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"import-esr", file.string()};
    for (auto& a : BaseArgs()) args.push_back(a);
    for (auto& a : extra) args.push_back(a);
    return Kvx(args);
  }
};

TEST_F(ImportCliTest, ImportEsrPrintsTheClosingMessageAndEachSong) {
  tmp.Write("in/A.MP3", "a");
  WriteEsr(in / "x.esr",
           {{1, SampleSong("\\ROCK\\A.MP3", "A")},
            {2, SampleSong("\\B.MP3", "")},
            {3, SampleSong("\\..\\B.MP3", "B")}},
           0, 3);

  KvxResult r = ImportEsr(in / "x.esr", {"--move", "--policy", "2"});

  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Импорт 1 файлов из 3 выполнен!\n"
            "1 \\ROCK\\A.MP3: добавлена (файл перенесен)\n"
            "2 \\B.MP3: пропущена (нет названия)\n"
            "3 \\..\\B.MP3: пропущена (недопустимый путь)\n");
  EXPECT_EQ(ReadAll(Music("ROCK/A.MP3")), "a");
  EXPECT_FALSE(fs::exists(in / "A.MP3"));
}

TEST_F(ImportCliTest, JsonGivesTheSameAsAnObject) {
  AddRow(SampleSong("\\A.MP3", "Old"));
  WriteEsr(in / "x.esr",
           {{1, SampleSong("\\A.MP3", Utf8ToCp1251("А"))}, {2, SampleSong("\\B.MP3", "B")}}, -1, 2);

  KvxResult r = ImportEsr(in / "x.esr", {"--json", "--policy", "1"});

  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["status"], "done");
  EXPECT_EQ(j["message"], "Импорт 2 файлов из 2 выполнен!");
  EXPECT_EQ(j["imported"], 2);
  EXPECT_EQ(j["count"], 2);
  ASSERT_EQ(j["songs"].size(), 2u);
  EXPECT_EQ(j["songs"][0]["number"], 1);
  EXPECT_EQ(j["songs"][0]["title"], "А");
  EXPECT_EQ(j["songs"][0]["action"], "rewritten");
  EXPECT_EQ(j["songs"][0]["detail"], "not-copied");
  EXPECT_EQ(j["songs"][1]["action"], "added");
}

TEST_F(ImportCliTest, RefusalsAndWrongUsageEndWithTheirCodes) {
  WriteEsr(in / "empty.esr", {}, -1, 0);
  KvxResult refused = ImportEsr(in / "empty.esr");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "Файл поврежден или пуст\n");
  KvxResult refusedJson = ImportEsr(in / "empty.esr", {"--json"});
  EXPECT_EQ(refusedJson.exitCode, 1);
  EXPECT_EQ(nlohmann::json::parse(refusedJson.out)["status"], "refused");

  KvxResult missing = ImportEsr(in / "gone.esr");
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_NE(missing.err.find("Файл не найден"), std::string::npos) << missing.err;

  EXPECT_EQ(ImportEsr(in / "empty.esr", {"--policy", "3"}).exitCode, 2);
  EXPECT_EQ(Kvx({"import-esr", (in / "empty.esr").string()}).exitCode, 2);  // no --base, --music

  KvxResult noTable = Kvx({"import-mp3", (in / "x.mp3").string(), "--base",
                           (tmp / "nobase").string(), "--music", (tmp / "nobase").string()});
  EXPECT_EQ(noTable.exitCode, 3);
  EXPECT_EQ(noTable.err.rfind("kvx: ", 0), 0u) << noTable.err;
}

TEST_F(ImportCliTest, ImportMp3ReportsEachFile) {
  fs::path tagged = WriteTagged(in / "a.mp3", SampleSong("\\ROCK\\A.MP3", "A"));
  fs::path plain = tmp.Write("in/plain.mp3", MakeSilentMp3(2));
  std::vector<std::string> args{"import-mp3", tagged.string(), plain.string(), "--json"};
  for (auto& a : BaseArgs()) args.push_back(a);

  KvxResult r = Kvx(args);

  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["message"], "Импорт 1 файлов из 2 выполнен!");
  EXPECT_EQ(j["songs"][0]["file"], tagged.string());
  EXPECT_EQ(j["songs"][0]["path"], "\\ROCK\\A.MP3");
  EXPECT_EQ(j["songs"][0]["detail"], "copied");
  EXPECT_EQ(j["songs"][1]["action"], "skipped");
  EXPECT_EQ(j["songs"][1]["detail"], "no-tag");
  EXPECT_EQ(ReadAll(Music("ROCK/A.MP3")), ReadAll(tagged));
  // The closing message goes to standard error so that standard output holds the JSON alone.
  EXPECT_NE(r.err.find("Импорт 1 файлов из 2 выполнен!"), std::string::npos);
}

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

TEST_F(ImportCliTest, AnExportedDemoBaseComesBackFieldForFieldWithTheSameAudio) {
  const fs::path source = tmp / "source";
  ASSERT_EQ(Kvx({"base", "demo", source.string(), "--songs", "12", "--seed", "7"}).exitCode, 0);
  const std::map<std::string, TSongData> want = RowsOf(source);
  ASSERT_EQ(want.size(), 12u);
  // The audio of each song as the source base holds it, before the export tags anything.
  std::map<std::string, std::string> audio;
  {
    PathResolver resolver;
    for (const auto& [path, song] : want)
      audio[path] = AudioOf(*resolver.Join(source / "Music", path));
  }

  auto expectBase = [&](const fs::path& dir, bool withFiles) {
    std::map<std::string, TSongData> got = RowsOf(dir);
    ASSERT_EQ(got.size(), want.size());
    PathResolver resolver;
    for (auto [path, song] : want) {
      song.DateAdd = TodayDate();
      ASSERT_TRUE(got.count(path)) << path;
      EXPECT_TRUE(SameSong(got[path], song));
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
    KvxResult exported = Kvx(exportArgs);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;

    const fs::path fromEsr = tmp / ("esr-" + copy);
    ASSERT_EQ(Kvx({"base", "create", fromEsr.string()}).exitCode, 0);
    KvxResult imported = Kvx({"import-esr", (out / "songs.esr").string(), "--base",
                              fromEsr.string(), "--music", (fromEsr / "Music").string()});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out.substr(0, imported.out.find('\n')), "Импорт 12 файлов из 12 выполнен!");
    expectBase(fromEsr, copy != "none");
    if (copy == "none") continue;

    const fs::path fromTags = tmp / ("mp3-" + copy);
    ASSERT_EQ(Kvx({"base", "create", fromTags.string()}).exitCode, 0);
    std::vector<std::string> args{"import-mp3"};
    for (const auto& f : Mp3FilesBelow(out)) args.push_back(f);
    for (const char* a : {"--move", "--base"}) args.push_back(a);
    args.push_back(fromTags.string());
    args.push_back("--music");
    args.push_back((fromTags / "Music").string());
    imported = Kvx(args);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.out.substr(0, imported.out.find('\n')), "Импорт 12 файлов из 12 выполнен!");
    expectBase(fromTags, true);
    EXPECT_TRUE(Mp3FilesBelow(out).empty());  // moved
  }
}

}  // namespace
}  // namespace kvx::test
