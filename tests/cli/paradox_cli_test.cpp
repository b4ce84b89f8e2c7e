// kvx base on Paradox song tables: making one, looking into it, converting between the engines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "base/paradox/paradox_fixture.h"
#include "base/paradox/pxlib_reader.h"
#include "support/run_kvx.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Runs kvx and parses its standard output as JSON. On a nonzero exit the failure is recorded and a
// null json is returned, so the caller's comparisons fail instead of the parse throwing.
json kvxJson(const std::vector<std::string>& args, const std::string& input = "") {
  KvxResult r = RunKvx(args, input);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0 ? json::parse(r.out) : json();
}

// The base goes from Paradox (px) to SQLite (sq) and back to Paradox (back). Each song, listing
// and root view must read the same from all three.
TEST(ParadoxCli, ABaseConvertsBetweenTheEnginesWithEverySongIntact) {
  TempFolder temp;
  const std::string px = (temp / "px").string(), sq = (temp / "sq").string(),
                    back = (temp / "back").string();
  ASSERT_EQ(RunKvx({"base", "create", px, "--format", "paradox"}).exitCode, 0);
  // The first song has Cyrillic letters and "№" in its path, a fractional Time and a negative
  // StartVol. The second sets only four members.
  const json songs[] = {
      {{"Path", "\\Поп\\Ёлка №1.mp3"},
       {"Title", "Ёлка"},
       {"Artist", "Жуки"},
       {"Category", "Поп"},
       {"Time", 241.337},
       {"Intro", 12.5},
       {"StartVol", -10},
       {"EndVol", 95},
       {"NoAutoMix", true}},
      {{"Path", "\\ROCK\\B.MP3"}, {"Title", "B"}, {"Category", "Rock"}, {"Protect", 30}},
  };
  for (const json& song : songs)
    EXPECT_EQ(kvxJson({"base", "store", px, "--json"}, song.dump())["outcome"], "added");

  const json info = kvxJson({"base", "info", px, "--json"});
  EXPECT_EQ(info["engine"], "Paradox");
  // A new Paradox table reports level "7" and code page 1251, with FPath as column 0 of type A255
  // and FTime as column 9 of type T.
  EXPECT_EQ(info["level"], "7");
  EXPECT_EQ(info["codePage"], 1251);
  EXPECT_EQ(info["rows"], 2);
  EXPECT_EQ(info["writable"], true);
  EXPECT_EQ(info["columns"][0], (json{{"name", "FPath"}, {"type", "A255"}}));
  EXPECT_EQ(info["columns"][9], (json{{"name", "FTime"}, {"type", "T"}}));

  KvxResult toSqlite = RunKvx({"base", "convert", px, sq});
  ASSERT_EQ(toSqlite.exitCode, 0) << toSqlite.err;
  EXPECT_THAT(toSqlite.out, HasSubstr("Скопировано строк: 2"));
  EXPECT_EQ(kvxJson({"base", "info", sq, "--json"})["engine"], "SQLite");
  ASSERT_EQ(RunKvx({"base", "convert", sq, back}).exitCode, 0);
  EXPECT_EQ(kvxJson({"base", "info", back, "--json"})["engine"], "Paradox");

  // The first song is looked up by its path in upper case, Cyrillic letters included, though it
  // was stored in mixed case.
  for (const std::string path : {"\\ПОП\\ЁЛКА №1.MP3", "\\ROCK\\B.MP3"}) {
    SCOPED_TRACE(path);
    const json original = kvxJson({"base", "song", px, path, "--json"});
    EXPECT_EQ(kvxJson({"base", "song", sq, path, "--json"}), original);
    EXPECT_EQ(kvxJson({"base", "song", back, path, "--json"}), original);
  }
  for (const char* by : {"category", "date"})
    EXPECT_EQ(kvxJson({"base", "roots", back, "--by", by, "--json"}),
              kvxJson({"base", "roots", sq, "--by", by, "--json"}));
  EXPECT_EQ(kvxJson({"base", "songs", back, "--json"}), kvxJson({"base", "songs", sq, "--json"}));
  EXPECT_NE(RunKvx({"base", "convert", px, sq}).exitCode, 0) << "an existing table stays";
}

// The fixture's foreign table, of version kV4 with code page 866, has five rows. Converting it
// gives a SQLite base that reads its Cyrillic texts and its negative volume, while members with no
// column stay empty.
TEST(ParadoxCli, ATableOfAnotherProgramConvertsWithTheColumnsItHas) {
  TempFolder temp;
  std::filesystem::create_directories(temp / "base");
  WriteBytes(temp / "base" / "BaseSong.db", ForeignTable(px::kV4, 866).Bytes());
  const KvxResult converted =
      RunKvx({"base", "convert", (temp / "base").string(), (temp / "copy").string()});
  ASSERT_EQ(converted.exitCode, 0) << converted.err;
  EXPECT_THAT(converted.out, HasSubstr("Скопировано строк: 5"));
  const json song = kvxJson({"base", "song", (temp / "copy").string(), "\\NEG.MP3", "--json"});
  EXPECT_EQ(song["Title"], "минус");
  EXPECT_EQ(song["Category"], "Поп");
  EXPECT_EQ(song["StartVol"], -7);
  EXPECT_EQ(song["Style"], "") << "a column the table lacks stays empty";
  EXPECT_EQ(kvxJson({"base", "info", (temp / "copy").string(), "--json"})["engine"], "SQLite");
}

TEST(ParadoxCli, AKeyedTableIsShownButNotWritten) {
  TempFolder temp;
  std::filesystem::create_directories(temp / "base");
  const auto file = temp / "base" / "BaseSong.db";
  px::Table t = ForeignTable();
  // With fileType 0 the table is reported as keyed. info shows it as not writable, store fails
  // with a message, and the file's bytes stay exactly those written.
  t.fileType = 0;
  WriteBytes(file, t.Bytes());
  const json info = kvxJson({"base", "info", (temp / "base").string(), "--json"});
  EXPECT_EQ(info["writable"], false);
  EXPECT_THAT(info["readOnlyReason"].get<std::string>(), HasSubstr("ключевая"));
  const KvxResult store =
      RunKvx({"base", "store", (temp / "base").string()}, json{{"Path", "\\NEW.MP3"}}.dump());
  EXPECT_NE(store.exitCode, 0);
  EXPECT_THAT(store.err, HasSubstr("не записывается"));
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), t.Bytes());
}

TEST(ParadoxCli, AnExportFromAParadoxBaseImportsIntoAnotherSongForSong) {
  TempFolder temp;
  const std::string demo = (temp / "demo").string(), source = (temp / "source").string(),
                    target = (temp / "target").string(), out = (temp / "out").string();
  // Converting the demo base gives source in the other engine, so the export reads from a Paradox
  // base and the import writes into a new Paradox one.
  ASSERT_EQ(RunKvx({"base", "demo", demo, "--songs", "12", "--seed", "7"}).exitCode, 0);
  ASSERT_EQ(RunKvx({"base", "convert", demo, source}).exitCode, 0);
  // convert copies only the song table, so the Music folder is copied by hand for export to find
  // each song's audio.
  std::filesystem::copy(temp / "demo" / "Music", temp / "source" / "Music",
                        std::filesystem::copy_options::recursive);
  std::filesystem::create_directories(out);
  const KvxResult exported = RunKvx({"export", "--all", "--base", source, "--copy", "tree",
                                     "--dest", out, "--esr", out + "/songs.esr"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  ASSERT_EQ(RunKvx({"base", "create", target, "--format", "paradox"}).exitCode, 0);
  const KvxResult imported =
      RunKvx({"import-esr", out + "/songs.esr", "--base", target, "--music", target + "/Music"});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;

  const json songs = kvxJson({"base", "songs", source, "--json"});
  ASSERT_EQ(songs.size(), 12u);
  EXPECT_EQ(kvxJson({"base", "songs", target, "--json"}), songs);
  // Each song's members must match the source. DateAdd is skipped, and floating values may differ
  // by up to 0.0021.
  for (const json& s : songs) {
    const std::string path = s["Path"];
    SCOPED_TRACE(path);
    json want = kvxJson({"base", "song", source, path, "--json"});
    json got = kvxJson({"base", "song", target, path, "--json"});
    for (auto& [key, value] : want.items()) {
      if (key == "DateAdd") continue;  // a new row's date is the day of the import
      if (value.is_number_float())
        EXPECT_NEAR(got[key].get<double>(), value.get<double>(), 0.0021) << key;
      else
        EXPECT_EQ(got[key], value) << key;
    }
  }
  // pxlib, a reader apart from kvx, must open the written table and find its 12 rows.
  const PxlibTable independent = ReadWithPxlib(temp / "target" / "BaseSong.db");
  ASSERT_TRUE(independent.ok) << independent.error;
  EXPECT_EQ(independent.rows.size(), 12u);
}

}  // namespace
}  // namespace kvx::test
