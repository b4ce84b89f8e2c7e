/*
 * Checks that MakeDemoBase gives the same base for the same seed and that every row it writes
 * points at its own music file. contentOf flattens a base folder into strings that can be
 * compared: each table row with its columns joined by '|', then each file under Music as its
 * relative path and bytes. The files pass through a set, so the order of directory iteration does
 * not matter. The test then opens one base through the generic table, walks all song rows,
 * resolves each path under Music and reads each row with FillDataFile.
 */
#include "base/demo_base.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <set>

#include "base/fill_data_file.h"
#include "base/song_base.h"
#include "base/sqlite_song_table.h"
#include "common/song_path.h"
#include "common/upper_text.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

// Every row in table order and every file with its bytes.
std::vector<std::string> contentOf(const fs::path& dir) {
  std::vector<std::string> out;
  SQLite::Database db((dir / "BaseSong.db").string());
  // ORDER BY rowid fixes the row order, so two bases compare equal only if their rows were
  // inserted in the same order.
  SQLite::Statement q(db, "SELECT * FROM BaseSong ORDER BY rowid");
  while (q.executeStep()) {
    std::string row;
    for (int i = 0; i < q.getColumnCount(); ++i) row += q.getColumn(i).getString() + "|";
    out.push_back(row);
  }
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir / "Music"))
    if (e.is_regular_file())
      files.insert(fs::relative(e.path(), dir).string() + ":" + ReadAll(e.path()));
  out.insert(out.end(), files.begin(), files.end());
  return out;
}

TEST(DemoBase, SameSeedSameBaseAndEveryRowHasItsFile) {
  TempFolder temp;
  MakeDemoBase(temp / "a", 60, 7);
  MakeDemoBase(temp / "b", 60, 7);
  // Only the seed differs from the call before, so the inequality below shows that the seed drives
  // the content.
  MakeDemoBase(temp / "c", 60, 8);
  EXPECT_EQ(contentOf(temp / "a"), contentOf(temp / "b"));
  EXPECT_NE(contentOf(temp / "a"), contentOf(temp / "c"));

  auto table = OpenSongTable(SongTablePathOf((temp / "a").string()));
  EXPECT_EQ(table->RowCount(), 60);
  EXPECT_GT(table->SelectRoots(RootField::Category).size(), 5u);
  EXPECT_GT(table->SelectRoots(RootField::DateAdd).size(), 3u);
  std::vector<std::string> paths;
  table->SelectSongs(RootField::Category, nullptr,
                     [&](const SongListRow& r) { paths.emplace_back(r.Path); });
  ASSERT_EQ(paths.size(), 60u);
  PathResolver resolver;
  std::set<std::string> contents;
  bool mixedCaseOnDisk = false;
  for (const auto& p : paths) {
    SCOPED_TRACE(p);
    EXPECT_EQ(p, UpperText(p));
    EXPECT_EQ(p.front(), '\\');
    auto file = resolver.Join(temp / "a" / "Music", p);
    ASSERT_TRUE(file && fs::is_regular_file(*file));
    contents.insert(ReadAll(*file));
    // Table paths are upper case, as checked above, so a file found with a lower-case .mp3
    // extension shows that the resolver matched a name whose case differs on disk.
    mixedCaseOnDisk |= file->extension() == ".mp3";
    ASSERT_TRUE(table->Locate(p));
    TSongData s;
    FillDataFile(*table, s);
    EXPECT_FALSE(s.Title.empty());
    EXPECT_GT(s.Time, s.MixOut);
    EXPECT_GT(s.DateAdd, 40000);
  }
  EXPECT_TRUE(mixedCaseOnDisk);
  EXPECT_EQ(contents.size(), paths.size()) << "each song's file differs";
  // Folder a already holds a base, so this call must throw rather than write into it.
  EXPECT_THROW(MakeDemoBase(temp / "a", 1, 1), std::runtime_error) << "never over a base";
}

}  // namespace
}  // namespace kvx::test
