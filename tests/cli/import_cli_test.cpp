// kvx import-esr and kvx import-mp3, run as the binary.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "import/import_fixture.h"
#include "support/run_kvx.h"

namespace kvx::test {
namespace {

class ImportCliTest : public ImportFixture {
 protected:
  // Runs the kvx binary; every helper below goes through it.
  KvxResult Kvx(const std::vector<std::string>& args) { return RunKvx(args); }
  // Points kvx at the fixture's base under tmp and at the fixture's music folder, so the tests can
  // read results back through Music().
  std::vector<std::string> BaseArgs() {
    return {"--base", (tmp / "base").string(), "--music", base.musicPath.string()};
  }
  // Arguments go in the order: command, ESR file, base arguments, then `extra`.
  KvxResult ImportEsr(const fs::path& file, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"import-esr", file.string()};
    for (auto& a : BaseArgs()) args.push_back(a);
    for (auto& a : extra) args.push_back(a);
    return Kvx(args);
  }
};

TEST_F(ImportCliTest, ImportEsrPrintsTheClosingMessageAndEachSong) {
  tmp.Write("in/A.MP3", "a");
  // Three songs: one that can be imported, one with an empty title and one whose path climbs out
  // with "..". The flat layout value 0 makes the source of \ROCK\A.MP3 be looked up in the ESR
  // file's own folder by its last name, in/A.MP3.
  WriteEsr(in / "x.esr",
           {{1, SampleSong("\\ROCK\\A.MP3", "A")},
            {2, SampleSong("\\B.MP3", "")},
            {3, SampleSong("\\..\\B.MP3", "B")}},
           0, 3);

  // Each song gets a numbered line with its outcome, and the closing message counts imported songs
  // against all songs, 1 of 3. With --move the source file is gone afterwards.
  KvxResult r = ImportEsr(in / "x.esr", {"--move", "--policy", "2"});

  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "1 \\ROCK\\A.MP3: добавлена (файл перенесен)\n"
            "2 \\B.MP3: пропущена (нет названия)\n"
            "3 \\..\\B.MP3: пропущена (недопустимый путь)\n"
            "Импорт 1 файлов из 3 выполнен!\n");
  EXPECT_EQ(ReadAll(Music("ROCK/A.MP3")), "a");
  EXPECT_FALSE(fs::exists(in / "A.MP3"));
}

// Without --music the files go to the base's own music folder, as an export takes them from it;
// the policy may be named.
TEST_F(ImportCliTest, TheBasesMusicFolderAndANamedPolicyAreTheDefaults) {
  // The base already has the row and an "old" file, so the import must update both. The policy
  // named "replace" gives what number 2 gives.
  tmp.Write("in/A.MP3", "new");
  tmp.Write("base/Music/ROCK/A.MP3", "old");
  AddRow(SampleSong("\\ROCK\\A.MP3", "Old"));
  WriteEsr(in / "x.esr", {{1, SampleSong("\\ROCK\\A.MP3", "A")}}, 0, 1);

  KvxResult r = Kvx({"import-esr", (in / "x.esr").string(), "--base", (tmp / "base").string(),
                     "--policy", "replace"});

  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "1 \\ROCK\\A.MP3: обновлена (файл заменен)\n"
            "Импорт 1 файлов из 1 выполнен!\n");
  EXPECT_EQ(ReadAll(Music("ROCK/A.MP3")), "new");
}

TEST_F(ImportCliTest, JsonGivesTheSameAsAnObject) {
  // The row for \A.MP3 exists already, and the title is stored in CP1251 but must come out as
  // UTF-8 in the JSON. Policy 1 rewrites the row without copying the file, while \B.MP3 is simply
  // added.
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
  // An ESR file with no songs is refused with code 1, which differs from a file that cannot be
  // found (code 3). Policy 3 and a missing --base are usage errors, code 2.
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
  EXPECT_EQ(Kvx({"import-esr", (in / "empty.esr").string()}).exitCode, 2);  // no --base

  // A base folder with no song table fails at run time with code 3, and the message starts with
  // "kvx: ".
  KvxResult noTable = Kvx({"import-mp3", (in / "x.mp3").string(), "--base",
                           (tmp / "nobase").string(), "--music", (tmp / "nobase").string()});
  EXPECT_EQ(noTable.exitCode, 3);
  EXPECT_EQ(noTable.err.rfind("kvx: ", 0), 0u) << noTable.err;
}

TEST_F(ImportCliTest, ImportMp3ReportsEachFile) {
  // The tagged file is placed by the path in its tag and copied byte for byte, tag included. The
  // plain silent MP3 has no tag and is skipped.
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

TEST_F(ImportCliTest, ImportMp3TakesABareNameFromTheCurrentFolder) {
  WriteTagged(in / "up.mp3", SampleSong("\\UP.MP3", "Up"));
  std::vector<std::string> args{"import-mp3", "up.mp3"};
  for (auto& a : BaseArgs()) args.push_back(a);
  // Runs with `in` as the current folder, so the bare name up.mp3 is found there. The text line
  // then starts with the name as it was given.
  InFolder here(in);

  KvxResult r = Kvx(args);

  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "up.mp3 \\UP.MP3: добавлена (файл скопирован)\nИмпорт 1 файлов из 1 выполнен!\n");
  EXPECT_TRUE(fs::exists(Music("UP.MP3")));
}

}  // namespace
}  // namespace kvx::test
