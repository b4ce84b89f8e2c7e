// kvx's runs with --dry-run: the same report as the real run that follows, and not a byte of the
// tree changed. And the checks kvx lists before a run.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/cp1251.h"
#include "common/song_path.h"
#include "support/run_kvx.h"
#include "support/temp_folder.h"
#include "support/tmpfs.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The entries that differ between two snapshots, by name only, for a readable failure.
std::vector<std::string> Changed(const std::map<fs::path, std::string>& a,
                                 const std::map<fs::path, std::string>& b) {
  std::vector<std::string> out;
  for (const auto& [path, bytes] : a)
    if (auto it = b.find(path); it == b.end() || it->second != bytes) out.push_back(path.string());
  for (const auto& [path, bytes] : b)
    if (!a.contains(path)) out.push_back("+" + path.string());
  return out;
}

// `out` without the line of its "run" key.
std::string WithoutRunLine(std::string out) {
  const auto key = out.find("\n  \"run\": ");
  if (key == std::string::npos) return out;
  return out.erase(key, out.find('\n', key + 1) - key);
}

class DryRunCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = RunKvx({"base", "demo", source().string(), "--songs", "30", "--seed", "5"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    fs::create_directory(tmp_ / "dest");
    // With nothing to do every song stays: the list, in order.
    auto all = RunKvx({"export", "--base", source().string(), "--all", "--json"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const json listed = json::parse(all.out);
    for (const auto& song : listed["stayed"]) paths_.push_back(song["path"]);
    ASSERT_EQ(paths_.size(), 30u);
  }

  fs::path source() const { return tmp_ / "source"; }
  fs::path dest() const { return tmp_ / "dest"; }

  // Runs `args` with --dry-run and then without: the dry run leaves the whole temporary folder
  // as it was, the real one changes it, and both print the same and end alike.
  KvxResult DryThenReal(const std::vector<std::string>& args) {
    const auto before = Snapshot(tmp_.path());
    std::vector<std::string> dryArgs = args;
    dryArgs.push_back("--dry-run");
    KvxResult dry = RunKvx(dryArgs);
    EXPECT_EQ(Changed(before, Snapshot(tmp_.path())), std::vector<std::string>{});
    KvxResult real = RunKvx(args);
    EXPECT_NE(Changed(before, Snapshot(tmp_.path())), std::vector<std::string>{});
    EXPECT_EQ(dry.exitCode, real.exitCode) << dry.err << real.err;
    // The real run names the journal it kept; a dry run keeps none.
    EXPECT_EQ(dry.out.find("\"run\""), std::string::npos);
    EXPECT_EQ(dry.out, WithoutRunLine(real.out));
    EXPECT_NE(dry.err.find("Пробный запуск"), std::string::npos);
    return real;
  }

  // The file name of song `i`, as a flat copy is named.
  std::string FileName(std::size_t i) const { return std::string(SongFileName(paths_[i])); }

  TempFolder tmp_;
  std::vector<std::string> paths_;  // UTF-8 song paths of the demo base
};

TEST_F(DryRunCliTest, ExportInEveryCopyMode) {
  struct Case {
    std::vector<std::string> args;
  };
  // Flat: songs with a name taken by an earlier one stay, and one song's name is the ESR file's,
  // which the run made meanwhile. Tree in text. None: the music folder's own tags rewritten.
  const std::string esrAsSong = (dest() / "flat" / FileName(5)).string();
  const Case cases[] = {
      {{"--copy", "flat", "--dest", (dest() / "flat").string(), "--esr", esrAsSong, "--tag-comment",
        "--tag-mix", "--json"}},
      {{"--copy", "tree", "--dest", (dest() / "tree").string(), "--esr",
        (dest() / "tree" / "out.ESR").string(), "--tag-mix"}},
      {{"--esr", (dest() / "none.ESR").string(), "--tag-mix", "--json"}},
  };
  fs::create_directory(dest() / "flat");
  fs::create_directory(dest() / "tree");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = {"export", "--base", source().string(), "--all"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    KvxResult real = DryThenReal(args);
    ASSERT_EQ(real.exitCode, 0) << real.err;
    if (c.args.back() != "--json") continue;
    json s = json::parse(real.out);
    EXPECT_EQ(s["handled"], 30);
    if (c.args[1] == "flat")
      for (const auto& song : s["stayed"])
        if (song["path"] == paths_[5]) {
          EXPECT_EQ(song["reason"], "name-taken");
        }
  }
}

TEST_F(DryRunCliTest, ImportEsrAndImportMp3WithCopyMoveAndPolicies) {
  // What the imports take: a tree export with its ESR file, and a flat export of tagged files.
  auto tree = RunKvx({"export", "--base", source().string(), "--all", "--copy", "tree", "--dest",
                      dest().string(), "--esr", (dest() / "songs.ESR").string(), "--tag-mix"});
  ASSERT_EQ(tree.exitCode, 0) << tree.err;
  fs::create_directory(tmp_ / "tagged");
  auto flat = RunKvx({"export", "--base", source().string(), "--all", "--copy", "flat", "--dest",
                      (tmp_ / "tagged").string(), "--tag-mix"});
  ASSERT_EQ(flat.exitCode, 0) << flat.err;
  std::vector<std::string> mp3s;
  for (const auto& e : fs::directory_iterator(tmp_ / "tagged")) mp3s.push_back(e.path().string());
  std::sort(mp3s.begin(), mp3s.end());

  // Receiving bases: an empty one, and a copy of the source missing some of its files.
  auto empty = RunKvx({"base", "create", (tmp_ / "empty").string()});
  ASSERT_EQ(empty.exitCode, 0) << empty.err;
  fs::copy(source(), tmp_ / "copy", fs::copy_options::recursive);
  for (std::size_t i : {0u, 7u, 12u}) {
    auto file = PathResolver().Join(tmp_ / "copy" / "Music", Utf8ToCp1251(paths_[i]));
    ASSERT_TRUE(fs::remove(*file)) << *file;
  }
  auto into = [&](const std::string& base, std::vector<std::string> args) {
    for (std::string a : {std::string("--base"), (tmp_ / base).string(), std::string("--music"),
                          (tmp_ / base / "Music").string()})
      args.push_back(a);
    return args;
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  std::vector<std::string> mp3Args = {"import-mp3"};
  mp3Args.insert(mp3Args.end(), mp3s.begin(), mp3s.end());
  auto withMp3 = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = mp3Args;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const Case cases[] = {
      {"esr copy into an empty base",
       into("empty", {"import-esr", (dest() / "songs.ESR").string(), "--json"})},
      {"mp3 copy, rows kept", into("copy", withMp3({"--policy", "0", "--json"}))},
      {"esr move, replace policy",
       into("copy", {"import-esr", (dest() / "songs.ESR").string(), "--move", "--policy", "2"})},
      {"mp3 move, replace policy", into("empty", withMp3({"--move", "--policy", "2"}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvxResult real = DryThenReal(c.args);
    EXPECT_EQ(real.exitCode, 0) << real.err;
  }
}

// kvx lists on standard error, before the run, the songs the checks found it will skip; --json
// carries them too.
TEST_F(DryRunCliTest, ChecksBeforeTheRunAreListed) {
  fs::remove(*PathResolver().Join(source() / "Music", Utf8ToCp1251(paths_[3])));
  const fs::path gone = *PathResolver().Join(source() / "Music", Utf8ToCp1251(paths_[3]));
  auto run = RunKvx({"export", "--base", source().string(), "--path", paths_[0], "--path",
                     paths_[3], "--copy", "flat", "--dest", dest().string(), "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "Проверка перед запуском, будут пропущены: нет исходного файла — 1\n"
            "  нет исходного файла: " +
                paths_[3] + " (" + gone.string() + ")\n");
  json check = json::parse(run.out)["preflight"];
  EXPECT_EQ(check["missing"], json::parse(R"([{"path": )" + json(paths_[3]).dump() +
                                          R"(, "file": )" + json(gone.string()).dump() + "}]"));
  EXPECT_EQ(check["bytesToCopy"],
            fs::file_size(*PathResolver().Join(source() / "Music", Utf8ToCp1251(paths_[0]))));

  // An import: a song path refused, a source file missing.
  fs::create_directory(tmp_ / "in");
  WriteBytes(tmp_ / "in" / "x.esr",
             "[Songs]\r\nPath1=\\..\\X.MP3\r\nTitle1=X\r\nPath2=\\NONE.MP3\r\nTitle2=N\r\n"
             "FilesOnThisDir=0\r\nCount=2\r\n");
  run = RunKvx({"import-esr", (tmp_ / "in" / "x.esr").string(), "--base", source().string(),
                "--music", (source() / "Music").string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "Проверка перед запуском, будут пропущены: нет исходного файла — 1, недопустимый путь "
            "— 1\n  нет исходного файла: \\NONE.MP3 (" +
                (tmp_ / "in" / "NONE.MP3").string() + ")\n  недопустимый путь: \\..\\X.MP3\n");
}

// A destination too small for the copies, or one that cannot be written, stops the run, dry or
// real, before anything is written: no copy, no folder, no ESR file, no row.
TEST_F(DryRunCliTest, AFullOrReadOnlyDestinationStopsTheRunBeforeAnythingIsWritten) {
  Tmpfs small(tmp_ / "small", "16k");
  if (!small.mounted()) GTEST_SKIP() << "no small file system can be mounted here (needs root)";
  auto made = RunKvx({"base", "create", (tmp_ / "empty").string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  auto exported = RunKvx({"export", "--base", source().string(), "--all", "--copy", "flat",
                          "--dest", dest().string(), "--esr", (dest() / "songs.ESR").string()});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const std::vector<std::vector<std::string>> runs = {
      {"export", "--base", source().string(), "--all", "--copy", "tree", "--dest",
       (tmp_ / "small").string(), "--esr", (tmp_ / "small" / "songs.ESR").string(), "--tag-mix"},
      {"import-esr", (dest() / "songs.ESR").string(), "--base", (tmp_ / "empty").string(),
       "--music", (tmp_ / "small").string(), "--json"},
  };
  const auto before = Snapshot(tmp_.path());
  struct Stop {
    const char* why;
    std::string message;
  };
  const Stop stops[] = {
      {"too little space", "Недостаточно места в папке " + (tmp_ / "small").string() + ": нужно "},
      {"read-only",
       "Нет права записи в папку " + (tmp_ / "small").string() + ". Ничего не записано."},
  };
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.why);
    if (stop.message.starts_with("Нет права")) {
      ASSERT_TRUE(small.MakeReadOnly());
    }
    for (std::vector<std::string> args : runs) {
      SCOPED_TRACE(args[0]);
      for (bool dry : {true, false}) {
        if (dry) args.push_back("--dry-run");
        KvxResult r = RunKvx(args);
        EXPECT_EQ(r.exitCode, 3) << r.out;
        EXPECT_NE(r.err.find(stop.message), std::string::npos) << r.err;
        if (args[0] == "import-esr") {
          EXPECT_EQ(json::parse(r.out)["status"], "stopped");
        }
        if (dry) args.pop_back();
      }
    }
    EXPECT_EQ(Changed(before, Snapshot(tmp_.path())), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kvx::test
