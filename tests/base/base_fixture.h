#pragma once
// A song base in a fresh temporary folder, removed at the end of the test.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/song_base.h"
#include "base/song_table.h"
#include "base/sqlite_song_table.h"
#include "support/temp_folder.h"

namespace kvx::test {

namespace fs = std::filesystem;

// An empty song base made by CreateSongBase, with raw SQL access for fixtures.
class BaseTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateSongBase(dir()); }
  const fs::path& dir() const { return temp_.path(); }
  fs::path tablePath() const { return dir() / "BaseSong.db"; }
  std::unique_ptr<SongTable> open() { return OpenSqliteSongTable(tablePath(), 200); }
  // Runs SQL on a second connection (another program's view of the file).
  void sql(const std::string& text) {
    SQLite::Database db(tablePath().string(), SQLite::OPEN_READWRITE);
    db.exec(text);
  }

 private:
  TempFolder temp_;
};

}  // namespace kvx::test
