#include "fileops/exp_create_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "fileops/forwarding_file_ops.h"
#include "support/temp_folder.h"

namespace kvx {
namespace {

// Real folders, except that making the folder named `refuse` fails; records what was made.
class FolderOps : public ForwardingFileOps {
 public:
  explicit FolderOps(std::string refuse = {})
      : ForwardingFileOps(RealFileOps()), refuse_(std::move(refuse)) {}
  FileResult MakeDir(const fs::path& dir) override {
    made.push_back(dir);
    if (dir.filename() == refuse_) return FileResult::Failure(EACCES);
    return ForwardingFileOps::MakeDir(dir);
  }

  std::vector<fs::path> made;

 private:
  std::string refuse_;
};

TEST(ExpCreateDir, MakesMissingFoldersTopDownAndTellsTheResolver) {
  test::TempFolder tmp;
  fs::create_directory(tmp / "A");
  FolderOps ops;
  PathResolver resolver;
  // The resolver lists "A" before the run makes anything in it.
  EXPECT_EQ(resolver.Join(tmp / "A", "\\B\\X.MP3"), tmp / "A" / "B" / "X.MP3");

  EXPECT_TRUE(ExpCreateDir(tmp / "A" / "B" / "C" / "", ops, resolver));
  EXPECT_EQ(ops.made, (std::vector<fs::path>{tmp / "A" / "B", tmp / "A" / "B" / "C"}));
  EXPECT_TRUE(fs::is_directory(tmp / "A" / "B" / "C"));
  // Without Added the cached listing of "A" would not know "B" yet; a song path in another case
  // must now find the folder the run made.
  EXPECT_EQ(resolver.Join(tmp / "A", "\\b\\c"), tmp / "A" / "B" / "C");

  ops.made.clear();
  EXPECT_TRUE(ExpCreateDir(tmp / "A" / "B", ops, resolver));
  EXPECT_TRUE(ops.made.empty());  // nothing missing, nothing made
}

TEST(ExpCreateDir, FalseWhenAFolderCannotBeMade) {
  test::TempFolder tmp;
  PathResolver resolver;
  FolderOps refusing("B");
  EXPECT_FALSE(ExpCreateDir(tmp / "A" / "B" / "C", refusing, resolver));
  EXPECT_EQ(refusing.made.back(), tmp / "A" / "B");  // stops at the first failure
  EXPECT_FALSE(fs::exists(tmp / "A" / "B"));

  tmp.Write("F", "x");  // a file where a folder should be
  FolderOps ops;
  EXPECT_FALSE(ExpCreateDir(tmp / "F" / "G", ops, resolver));
  EXPECT_TRUE(ops.made.empty());
}

}  // namespace
}  // namespace kvx
