#pragma once
// A song base in a fresh temporary folder, removed at the end of the test.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/song_base.h"
#include "base/song_table.h"
#include "base/sqlite_song_table.h"

namespace kvx::test {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kvx-base-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// An empty song base made by CreateSongBase, with raw SQL access for fixtures.
class BaseTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateSongBase(dir()); }
  const fs::path& dir() const { return temp_.dir(); }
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
