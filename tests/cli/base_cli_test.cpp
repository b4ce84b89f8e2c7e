// kvx base, run as a user runs it.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/date_root_text.h"
#include "common/date_time.h"
#include "support/run_kvx.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The argument is wrapped in single quotes for the shell, and each ' becomes '\''. For example,
// a'b turns into 'a'\''b'.
std::string quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class BaseCli : public ::testing::Test {
 protected:
  KvxResult kvx(const std::vector<std::string>& args, const std::string& input = "") {
    return RunKvx(args, input);
  }
  // A non-zero exit is recorded with its stderr. json::parse then throws if stdout is not JSON.
  json kvxJson(const std::vector<std::string>& args, const std::string& input = "") {
    KvxResult r = kvx(args, input);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return json::parse(r.out);
  }
  // The folder is only named here; "base create" makes it.
  std::string base() const { return (temp_ / "base").string(); }

  TempFolder temp_;
};

// Stores a record with Cyrillic text and quotes through stdin, then reads it back by its
// upper-cased path. Time fields come back rounded and DateAdd comes back as today, whatever was
// given.
TEST_F(BaseCli, StoredSongReadsBackAsStored) {
  ASSERT_EQ(kvx({"base", "create", base()}).exitCode, 0);
  json song = {{"Path", "\\Поп\\Анна\\Летний дождь.mp3"},
               {"Title", "Летний дождь"},
               {"Artist", "Анна «Белова»"},
               {"Category", "Поп \"Хиты\""},
               {"Style", "Ballad"},
               {"Mood", "Calm"},
               {"Sex", "Ж"},
               {"Language", "Русский"},
               {"DayPart", "Вечер"},
               {"Time", 241.337},
               {"StartTime", 0.5},
               {"FadeInLen", 1.25},
               {"FadeOutLen", 4},
               {"MixIn", 2.001},
               {"MixOut", 230},
               {"Abort", 239.9},
               {"Intro", 12.5},
               {"Outro", 6.75},
               {"Protect", -3},
               {"StartVol", 95},
               {"EndVol", -10},
               {"DateAdd", 1234.5},
               {"NoAutoMix", true}};
  json stored = kvxJson({"base", "store", base(), "--json"}, song.dump());
  EXPECT_EQ(stored["outcome"], "added");
  const std::string path = "\\ПОП\\АННА\\ЛЕТНИЙ ДОЖДЬ.MP3";
  EXPECT_EQ(stored["Path"], path);

  json expected = song;
  expected["Path"] = path;
  for (const char* t : {"Time", "StartTime", "FadeInLen", "FadeOutLen", "MixIn", "MixOut", "Abort",
                        "Intro", "Outro", "Protect"})
    expected[t] = TimeToSeconds(SecondsToTime(song[t].get<double>()));
  expected["DateAdd"] = TodayDate();
  EXPECT_EQ(kvxJson({"base", "song", base(), path, "--json"}), expected);

  // The same path as given before finds its row: rewriting keeps the row's date; policy 0
  // leaves the row.
  song["Title"] = "Другое";
  // Policy 0 reports "left", and policy 2 rewrites the row with the new title.
  EXPECT_EQ(kvxJson({"base", "store", base(), "--json", "--policy", "0"}, song.dump())["outcome"],
            "left");
  EXPECT_EQ(kvxJson({"base", "store", base(), "--json", "--policy", "2"}, song.dump())["outcome"],
            "rewritten");
  expected["Title"] = "Другое";
  EXPECT_EQ(kvxJson({"base", "song", base(), path, "--json"}), expected);
  // Without --json the store prints a human sentence. The check looks for the Russian phrase for a
  // rewritten row.
  KvxResult human = kvx({"base", "store", base(), "--policy", "1"}, song.dump());
  EXPECT_EQ(human.exitCode, 0);
  EXPECT_THAT(human.out, HasSubstr("Строка перезаписана"));
  // The human form: one line per field, the date added also as the song list shows it.
  const std::string shown = kvx({"base", "song", base(), path}).out;
  // DateAdd shows the whole day number first, then the date text from DateRootText in brackets.
  for (const std::string& line :
       std::vector<std::string>{"Path: " + path + "\n", "Title: Другое\n",
                                "DateAdd: " + std::to_string(static_cast<int>(TodayDate())) + " (" +
                                    DateRootText(TodayDate()) + ")\n",
                                std::string("NoAutoMix: true\n")})
    EXPECT_THAT(shown, HasSubstr(line));
}

// Exit codes: 3 for a missing table (with no folder created), a second create on an existing
// table, or input that is not JSON; 1 for an unknown song, whose path appears in the error; 2 for
// an invalid option value such as --by mood or --policy 3.
TEST_F(BaseCli, ExitCodesTellWhatHappened) {
  KvxResult missing = kvx({"base", "roots", base()});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_THAT(missing.err, HasSubstr("BaseSong.db"));
  EXPECT_FALSE(std::filesystem::exists(temp_ / "base"));

  ASSERT_EQ(kvx({"base", "create", base()}).exitCode, 0);
  // Creating a base also makes its Music subfolder.
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "base" / "Music"));
  EXPECT_EQ(kvx({"base", "create", base()}).exitCode, 3) << "an existing table is never replaced";
  KvxResult none = kvx({"base", "song", base(), "\\NO.MP3"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_THAT(none.err, HasSubstr("\\NO.MP3"));
  EXPECT_EQ(kvx({"base", "roots", base(), "--by", "mood"}).exitCode, 2);
  EXPECT_EQ(kvx({"base", "store", base(), "--policy", "3"}, "{}").exitCode, 2);
  EXPECT_EQ(kvx({"base", "store", base()}, "not json").exitCode, 3);
}

// The demo base has 40 songs from seed 3. For category, artist and date, adding up the songs under
// every root must give 40, so no song is missing or listed twice.
TEST_F(BaseCli, DemoBaseListsAsTheWindowShowsIt) {
  ASSERT_EQ(kvx({"base", "demo", base(), "--songs", "40", "--seed", "3"}).exitCode, 0);
  json all = kvxJson({"base", "songs", base(), "--json"});
  ASSERT_EQ(all.size(), 40u);
  EXPECT_THAT(all[0].items().begin().key(), testing::AnyOf("Artist", "Path", "Title"));
  std::size_t listed = 0;
  for (const auto& by : {"category", "artist", "date"}) {
    listed = 0;
    for (const auto& root : kvxJson({"base", "roots", base(), "--by", by, "--json"}))
      listed += kvxJson({"base", "songs", base(), "--by", by, "--root", root, "--json"}).size();
    EXPECT_EQ(listed, 40u) << "each song is under exactly one root of " << by;
  }
  const std::string first = all[0]["Path"];
  EXPECT_EQ(kvxJson({"base", "song", base(), first, "--json"})["Title"], all[0]["Title"]);
}

TEST_F(BaseCli, TableMadeWithTheSqliteShellWorks) {
  // Skipped when no sqlite3 shell is on the PATH.
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no sqlite3 shell";
  std::filesystem::create_directories(temp_ / "base");
  // This table has an index, two extra columns (FComment with default 'none', and FPlays), and
  // rows whose empty fields are NULL or ''.
  const std::string sql =
      "CREATE TABLE BaseSong (Id INTEGER PRIMARY KEY, FPath TEXT, FName TEXT, FArtist TEXT, "
      "FCategory TEXT, FStyle TEXT, FMood TEXT, FSex TEXT, FDayPart TEXT, FLanguage TEXT, "
      "FTime REAL, FStartTime REAL, FFadeInLen REAL, FFadeOutLen REAL, FMixIn REAL, FMixOut REAL, "
      "FAbort REAL, FIntro REAL, FOutro REAL, FProtect REAL, FStartVol INTEGER, FEndVol INTEGER, "
      "FDateAdd REAL, FNoAutoMix INTEGER, FComment TEXT DEFAULT 'none', FPlays INTEGER);"
      "CREATE INDEX BaseSongPath ON BaseSong (FPath);"
      "INSERT INTO BaseSong (FPath, FName, FArtist, FCategory, FIntro, FDateAdd, FPlays) VALUES "
      "('\\ROCK\\A.MP3', 'Alpha', 'Band', 'Rock', 0.000144675925925926, 44000, 7),"
      "('\\ROCK\\B.MP3', '', NULL, '', NULL, NULL, NULL),"
      "('\\C.MP3', 'charlie', 'Band', NULL, '', '', 1);";
  ASSERT_EQ(std::system(
                ("sqlite3 " + quoted((temp_ / "base" / "BaseSong.db").string()) + " " + quoted(sql))
                    .c_str()),
            0);
  EXPECT_EQ(kvxJson({"base", "roots", base(), "--json"}), json({"", "Rock"}));
  // The date roots hold the empty root, shared by the NULL and '' rows, and 44000 shown as
  // 18.06.2020.
  EXPECT_EQ(kvxJson({"base", "roots", base(), "--by", "date", "--json"}), json({"", "18.06.2020"}));
  // The empty root holds B (category '') and C (category NULL).
  json empty = kvxJson({"base", "songs", base(), "--root", "", "--json"});
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[0]["Path"], "\\ROCK\\B.MP3");
  EXPECT_EQ(empty[1]["Title"], "charlie");
  json a = kvxJson({"base", "song", base(), "\\ROCK\\A.MP3", "--json"});
  // The stored day fraction for A reads back as 12.5 seconds.
  EXPECT_NEAR(a["Intro"].get<double>(), 12.5, 1e-9);
  EXPECT_EQ(a["DateAdd"], 44000.0);
  json b = kvxJson({"base", "song", base(), "\\ROCK\\B.MP3", "--json"});
  EXPECT_EQ(b["Title"], "");
  EXPECT_EQ(b["DateAdd"], 0.0);
  EXPECT_EQ(b["NoAutoMix"], false);
  // A store with only Path and Title under policy 1.
  json c = {{"Path", "\\C.MP3"}, {"Title", "Changed"}};
  EXPECT_EQ(kvxJson({"base", "store", base(), "--policy", "1", "--json"}, c.dump())["outcome"],
            "rewritten");
  SQLite::Database db((temp_ / "base" / "BaseSong.db").string());
  // Row 3 must keep FComment 'none', FPlays 1 and its '' date, which prints as nothing after the
  // last slash.
  const std::string line = db.execAndGet(
                                 "SELECT FName || '/' || FComment || '/' || FPlays || '/' || "
                                 "IFNULL(FDateAdd, 'null') FROM BaseSong WHERE Id = 3")
                               .getString();
  EXPECT_EQ(line, "Changed/none/1/") << "unknown columns and the row's own date kept";
}

}  // namespace
}  // namespace kvx::test
