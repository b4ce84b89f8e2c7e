// kvx files, run as the binary.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/run_kvx.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

// A 3000-byte file with an upper-case .MP3 name, an empty .esr file and a folder named sub.mp3:
// only the first may be listed, so the extension match ignores case and folders are left out.
TEST(FilesCli, ListsTheFolderAsTextAndJson) {
  TempFolder dir;
  dir.Write("Песня.MP3", std::string(3000, 'x'));
  dir.Write("b.esr", "");
  std::filesystem::create_directory(dir / "sub.mp3");

  KvxResult text = RunKvx({"files", dir.path().string(), "--ext", ".mp3"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  ASSERT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 1) << text.out;
  // 3000 bytes are expected as "2 K" (3000 / 1024 = 2.93, cut down to whole K), the number
  // right-aligned in six places and followed by two spaces before the name.
  EXPECT_EQ(text.out.substr(0, 10), "     2 K  ");
  EXPECT_TRUE(text.out.ends_with("  Песня.MP3\n")) << text.out;

  KvxResult json = RunKvx({"files", dir.path().string(), "--ext", ".MP3", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  auto array = nlohmann::json::parse(json.out);
  ASSERT_EQ(array.size(), 1u);
  EXPECT_EQ(array[0]["name"], "Песня.MP3");
  EXPECT_EQ(array[0]["size"], "     2 K");
  EXPECT_EQ(array[0]["date"].get<std::string>().size(), 14u);
}

// A folder that does not exist still prints an empty JSON array but ends with 1; a missing or
// other --ext is a usage error, code 2.
TEST(FilesCli, SaysNoForNothingAndRefusesOtherExtensions) {
  TempFolder dir;
  KvxResult none = RunKvx({"files", (dir / "missing").string(), "--ext", ".esr", "--json"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(nlohmann::json::parse(none.out), nlohmann::json::array());
  EXPECT_EQ(RunKvx({"files", dir.path().string(), "--ext", ".txt"}).exitCode, 2);
  EXPECT_EQ(RunKvx({"files", dir.path().string()}).exitCode, 2);
}

}  // namespace
}  // namespace kvx::test
