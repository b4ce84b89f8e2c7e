// kvx export end to end on a demo base.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "common/cp1251.h"
#include "common/song_path.h"
#include "formats/esr_file.h"
#include "support/run_kvx.h"
#include "support/temp_folder.h"
#include "tags/id3v2.h"

namespace kvx {
namespace {

using nlohmann::json;
using test::ReadAll;
using test::RunKvx;

class ExportCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = RunKvx({"base", "demo", base().string(), "--songs", "30"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    fs::create_directory(dest());
    // With nothing to do, every song stays: the whole list, in order.
    json all = Export({"--all"});
    for (const auto& song : all["stayed"]) paths_.push_back(song["path"]);
    ASSERT_EQ(paths_.size(), 30u);
  }

  fs::path base() const { return tmp_ / "base"; }
  fs::path dest() const { return tmp_ / "dest"; }

  json Export(std::vector<std::string> args, int expectCode = 0) {
    std::vector<std::string> full = {"export", "--base", base().string(), "--json"};
    full.insert(full.end(), args.begin(), args.end());
    auto run = RunKvx(full);
    EXPECT_EQ(run.exitCode, expectCode) << run.err;
    if (run.out.empty()) return json();
    return json::parse(run.out);
  }

  // The song's file in the music folder (the folders on disk are in mixed case).
  fs::path MusicFile(const std::string& path) const {
    return PathResolver().Join(base() / "Music", Utf8ToCp1251(path)).value_or(fs::path());
  }

  test::TempFolder tmp_;
  std::vector<std::string> paths_;  // UTF-8 song paths of the demo base, in list order
};

std::string LastComponent(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// The tagged file holds a tag followed by the original's bytes.
void ExpectSameAudio(const fs::path& file, const fs::path& original) {
  TagInfo info;
  ASSERT_TRUE(ReadTagHeader(file, info)) << file;
  ASSERT_TRUE(info.HasMarker()) << file;
  EXPECT_EQ(ReadAll(file).substr(static_cast<std::size_t>(TagTotalSize(info))), ReadAll(original));
}

TEST_F(ExportCliTest, CopyModesWithEsrAndBothTags) {
  struct Case {
    std::string copy;
    int filesOnThisDir;
  };
  for (const Case& c : {Case{"tree", 1}, Case{"flat", 0}, Case{"none", -1}}) {
    SCOPED_TRACE(c.copy);
    fs::remove_all(dest());
    fs::create_directory(dest());
    const fs::path esr = dest() / "out.ESR";
    json s = Export({"--all", "--copy", c.copy, "--dest", dest().string(), "--esr", esr.string(),
                     "--tag-comment", "--tag-mix"});
    EXPECT_EQ(s["handled"], 30);
    EXPECT_EQ(s["esr"], esr.string());
    // In flat mode songs whose file names were taken already stay; all others leave the list.
    std::set<std::string> names;
    std::vector<std::string> expectStay;
    if (c.copy == "flat")
      for (const auto& p : paths_)
        if (!names.insert(LastComponent(p)).second) expectStay.push_back(p);
    std::vector<std::string> stayed;
    for (const auto& song : s["stayed"]) {
      stayed.push_back(song["path"]);
      EXPECT_EQ(song["reason"], "name-taken");
    }
    EXPECT_EQ(stayed, expectStay);
    EXPECT_EQ(s["tagged"], 30 - static_cast<int>(expectStay.size()));
    EXPECT_EQ(s["written"], s["tagged"]);
    EXPECT_EQ(s["copied"], c.copy == "none" ? 0 : s["tagged"].get<int>());

    EsrReader reader = EsrReader::Open(esr);
    EXPECT_EQ(reader.Count(), 30);
    EXPECT_EQ(reader.FilesOnThisDir(), c.filesOnThisDir);

    // One song in detail: where it went, its audio, its tag read back into its row.
    const std::string path = paths_[0];
    const fs::path original = MusicFile(path);
    ASSERT_FALSE(original.empty());
    std::string rel = path.substr(1);
    for (char& ch : rel)
      if (ch == '\\') ch = '/';
    const fs::path file = c.copy == "tree"   ? dest() / rel
                          : c.copy == "flat" ? dest() / LastComponent(path)
                                             : original;
    if (c.copy != "none") {
      ExpectSameAudio(file, original);
      EXPECT_FALSE(ReadAll(original).starts_with("ID3"));  // the original is left alone
    }
    auto tag = RunKvx({"tag", "read", file.string(), "--json"});
    ASSERT_EQ(tag.exitCode, 0) << tag.err;
    auto row = RunKvx({"base", "song", base().string(), path, "--json"});
    ASSERT_EQ(row.exitCode, 0) << row.err;
    json fromTag = json::parse(tag.out), fromRow = json::parse(row.out);
    for (const auto& [key, value] : fromRow.items()) {
      if (key == "DateAdd") continue;  // not carried by tags
      if (value.is_number_float())
        EXPECT_NEAR(fromTag[key].get<double>(), value.get<double>(), 0.001) << key;
      else
        EXPECT_EQ(fromTag[key], value) << key;
    }
  }
  // Copy mode none tagged the music folder's own files: their audio is unchanged.
  for (const auto& p : paths_) {
    TagInfo info;
    ASSERT_TRUE(ReadTagHeader(MusicFile(p), info));
    EXPECT_TRUE(info.HasMarker());
  }
}

TEST_F(ExportCliTest, MusicFolderAsDestinationCopiesNothing) {
  json s = Export({"--all", "--copy", "tree", "--dest", (base() / "Music").string(), "--tag-mix"});
  EXPECT_EQ(s["copied"], 0);
  EXPECT_EQ(s["tagged"], 30);
}

TEST_F(ExportCliTest, SelectionsAndSongsThatStay) {
  // A path the table lacks, and a song whose file is gone; without tag options all stay.
  fs::remove(MusicFile(paths_[1]));
  json s = Export({"--path", paths_[0], "--path", "\\NO\\SUCH.MP3", "--path", paths_[1], "--esr",
                   (dest() / "x.ESR").string()});
  EXPECT_EQ(s["handled"], 3);
  EXPECT_EQ(s["written"], 1);
  std::vector<std::string> reasons;
  for (const auto& song : s["stayed"]) reasons.push_back(song["reason"]);
  EXPECT_EQ(reasons, (std::vector<std::string>{"not-tagged", "not-in-table", "file-missing"}));
  EXPECT_EQ(EsrReader::Open(dest() / "x.ESR").SongNumbers(3), std::vector<std::int32_t>{1});

  // --on-missing stop: the loop ends at the missing file, the ESR file is still closed.
  s = Export({"--path", paths_[1], "--path", paths_[0], "--esr", (dest() / "x.ESR").string(),
              "--tag-mix", "--on-missing", "stop"},
             1);
  EXPECT_EQ(s["completed"], false);
  EXPECT_EQ(s["handled"], 1);
  EXPECT_EQ(s["stayed"].size(), 2u);
  EXPECT_EQ(s["stayed"][1]["reason"], "not-reached");
  EXPECT_EQ(EsrReader::Open(dest() / "x.ESR").Count(), 1);

  // By a root value: exactly the songs `kvx base songs` lists under it.
  auto roots = RunKvx({"base", "roots", base().string(), "--by", "artist", "--json"});
  ASSERT_EQ(roots.exitCode, 0);
  const std::string artist = json::parse(roots.out)[0];
  auto songs =
      RunKvx({"base", "songs", base().string(), "--by", "artist", "--root", artist, "--json"});
  s = Export({"--by", "artist", "--root", artist});
  ASSERT_EQ(s["stayed"].size(), json::parse(songs.out).size());
  for (std::size_t i = 0; i < s["stayed"].size(); ++i)
    EXPECT_EQ(s["stayed"][i]["path"], json::parse(songs.out)[i]["Path"]);
}

TEST_F(ExportCliTest, EmptyListAndErrors) {
  json s =
      Export({"--by", "category", "--root", "нет такой", "--esr", (dest() / "e.ESR").string()});
  EXPECT_EQ(s["handled"], 0);
  EXPECT_EQ(ReadAll(dest() / "e.ESR"), "[Songs]\r\nFilesOnThisDir=-1\r\nCount=0\r\n");

  auto run = RunKvx({"export", "--base", base().string(), "--all", "--copy", "flat", "--dest",
                     (tmp_ / "nowhere").string()});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("Папка для копирования файлов не существует!"), std::string::npos);

  EXPECT_EQ(RunKvx({"export", "--base", base().string()}).exitCode, 2);  // no list given
  EXPECT_EQ(RunKvx({"export", "--base", base().string(), "--all", "--path", "\\A.MP3"}).exitCode,
            2);

  tmp_.Write("file", "x");
  run = RunKvx(
      {"export", "--base", base().string(), "--all", "--esr", (tmp_ / "file" / "x.ESR").string()});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("Unable to write to"), std::string::npos);
}

TEST_F(ExportCliTest, TextSummary) {
  auto run = RunKvx({"export", "--base", base().string(), "--path", paths_[0], "--path",
                     "\\NO\\SUCH.MP3", "--tag-comment"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "Обработано песен: 2\nСкопировано файлов: 0\nЗаписано в файл обмена: 0\n"
            "Записано в теги: 1\nОсталось в списке: 1\n  \\NO\\SUCH.MP3 — нет в таблице песен\n");
  EXPECT_EQ(run.err, "");  // no progress bar: standard error is no terminal
}

}  // namespace
}  // namespace kvx
