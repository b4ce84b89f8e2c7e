// kvx verify and kvx export --verify on an exported demo base.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/song_base.h"
#include "base/song_table.h"
#include "common/cp1251.h"
#include "support/mp3_files.h"
#include "support/run_kvx.h"
#include "support/temp_folder.h"
#include "tags/song_tags.h"
#include "verify/song_verify.h"

namespace kvx::test {
namespace {

using nlohmann::json;

// The value of the first line of `text` that starts with `key` "=".
std::string::size_type ValueAt(const std::string& text, const std::string& key) {
  std::string::size_type at = text.find("\r\n" + key + "=");
  return at == std::string::npos ? at : at + 3 + key.size();
}

class VerifyCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvxResult made = RunKvx({"base", "demo", base.string(), "--songs", "12", "--seed", "7"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }

  // Exports every song with an ESR file and tags, checking what was written; its report.
  json Export(const std::string& copy, int expectCode) {
    const fs::path dest = tmp / ("out-" + copy);
    fs::create_directories(dest);
    KvxResult run =
        RunKvx({"export", "--all", "--base", base.string(), "--copy", copy, "--dest", dest.string(),
                "--esr", (dest / "songs.esr").string(), "--tag-mix", "--verify", "--json"});
    EXPECT_EQ(run.exitCode, expectCode) << run.err << run.out;
    return json::parse(run.out);
  }

  KvxResult Verify(const std::vector<std::string>& what, bool asJson) {
    std::vector<std::string> args{"verify", "--base", base.string()};
    args.insert(args.end(), what.begin(), what.end());
    if (asJson) args.push_back("--json");
    return RunKvx(args);
  }

  TempFolder tmp;
  const fs::path base = tmp / "base";
};

TEST_F(VerifyCliTest, AnExportedDemoBaseVerifiesCleanBothWays) {
  for (const char* copy : {"tree", "flat", "none"}) {
    SCOPED_TRACE(copy);
    json report = Export(copy, 0);
    EXPECT_EQ(report["completed"], true);
    EXPECT_EQ(report["tagged"], 12);
    EXPECT_EQ(report["status"], "clean");
    EXPECT_EQ(report["esrSongs"], 12);
    EXPECT_EQ(report["tags"], 12);
    EXPECT_EQ(report["differing"], 0);
    EXPECT_TRUE(report["differences"].empty());
  }

  const fs::path out = tmp / "out-tree";
  KvxResult esr = Verify({"--esr", (out / "songs.esr").string()}, false);
  EXPECT_EQ(esr.exitCode, 0) << esr.err;
  EXPECT_EQ(esr.out, "Песен в файле обмена: 12\nСовпадают с таблицей: 12\nС расхождениями: 0\n");
  std::vector<std::string> tags{"--tags"};
  for (const std::string& file : Mp3FilesBelow(out)) tags.push_back(file);
  ASSERT_EQ(tags.size(), 13u);
  KvxResult tagged = Verify(tags, false);
  EXPECT_EQ(tagged.exitCode, 0) << tagged.err;
  EXPECT_EQ(tagged.out, "Тегов: 12\nСовпадают с таблицей: 12\nС расхождениями: 0\n");
}

TEST_F(VerifyCliTest, EachFaultIsFoundAndNamed) {
  Export("tree", 0);
  const fs::path out = tmp / "out-tree";
  const fs::path esrFile = out / "songs.esr";
  const std::vector<std::string> files = Mp3FilesBelow(out);
  std::vector<std::string> allTags{"--tags"};
  allTags.insert(allTags.end(), files.begin(), files.end());

  struct Case {
    const char* what;
    std::function<void()> fault;
    std::vector<std::string> args;
    json want;  // the one difference found: the members it must have
  } cases[] = {
      {"one tag's time one millisecond off",
       [&] {
         TSongData song;
         ASSERT_TRUE(ReadTAGFile(files[4], song));
         song.Time += 0.001;
         ASSERT_TRUE(UpdateTAGFile(files[4], song, TagOptions{false, true}));
       },
       allTags,
       {{"kind", "field"}, {"file", files[4]}, {"field", "Time"}}},
      {"a text changed in the ESR file",
       [&] {
         std::string text = ReadAll(esrFile);
         text.insert(ValueAt(text, "Title3"), "x");
         WriteBytes(esrFile, text);
       },
       {"--esr", esrFile.string()},
       {{"kind", "field"}, {"number", 3}, {"field", "Title"}}},
      {"a song missing from the table",
       [&] {
         std::string text = ReadAll(esrFile);
         text.insert(ValueAt(text, "Path5"), "\\NOWHERE");
         WriteBytes(esrFile, text);
       },
       {"--esr", esrFile.string()},
       {{"kind", "not-in-table"}, {"number", 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string esrBefore = ReadAll(esrFile);
    const std::string tagBefore = ReadAll(files[4]);
    c.fault();

    KvxResult run = Verify(c.args, true);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    json report = json::parse(run.out);
    EXPECT_EQ(report["status"], "differs");
    EXPECT_EQ(report["differing"], 1);
    EXPECT_EQ(report["matching"], 11);
    ASSERT_EQ(report["differences"].size(), 1u) << run.out;
    const json& found = report["differences"][0];
    for (const auto& [key, value] : c.want.items()) EXPECT_EQ(found[key], value) << key;
    if (found["kind"] == "field") {
      EXPECT_NE(found["inFile"], found["inTable"]);
      if (found["field"] == "Time") {
        EXPECT_EQ(
            found["inFile"],
            Cp1251ToUtf8(MillisecondsText(std::stod(found["inTable"].get<std::string>()) + 0.001)));
      }
    }

    // The same finding as a line of text: where, the song's path and what differs.
    run = Verify(c.args, false);
    EXPECT_EQ(run.exitCode, 1);
    const std::string where =
        found.contains("file") ? found["file"].get<std::string>() : found["number"].dump();
    EXPECT_NE(run.out.find(where + " " + found["path"].get<std::string>() + ": " +
                           found["text"].get<std::string>() + "\n"),
              std::string::npos)
        << run.out;

    WriteBytes(esrFile, esrBefore);
    WriteBytes(files[4], tagBefore);
  }

  KvxResult unreadable = Verify({"--tags", (out / "missing.mp3").string()}, false);
  EXPECT_EQ(unreadable.exitCode, 3);
  EXPECT_NE(unreadable.err.find("Не удалось прочитать файл"), std::string::npos);
}

TEST_F(VerifyCliTest, ExportVerifyReportsWhatTheWrittenFilesLost) {
  // Blanks at the end of a title survive neither the ESR file nor a tag frame.
  std::string path;
  {
    auto table = OpenSongTable(SongTablePathOf(base.string()));
    ASSERT_TRUE(table->First());
    path = table->AsText("FPath");
    table->Edit();
    table->SetText("FName", table->AsText("FName") + "  ");
    table->Post();
  }
  json report = Export("none", 1);
  EXPECT_EQ(report["completed"], true);
  EXPECT_EQ(report["status"], "differs");
  EXPECT_EQ(report["matching"], 22);
  ASSERT_EQ(report["differences"].size(), 2u) << report.dump(2);
  for (const json& found : report["differences"]) {
    EXPECT_EQ(found["path"], Cp1251ToUtf8(path));
    EXPECT_EQ(found["field"], "Title");
    EXPECT_EQ(found["inFile"].get<std::string>() + "  ", found["inTable"]);
  }
  EXPECT_TRUE(report["differences"][0].contains("number"));
  EXPECT_TRUE(report["differences"][1].contains("file"));
}

}  // namespace
}  // namespace kvx::test
