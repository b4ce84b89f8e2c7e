/*
 * Runs ImportFromMp3 over silent MP3 files whose tags carry a song. It checks the messages, gauge
 * and refreshes recorded by the front end, the files in the music folder and the rows in the song
 * table. The destination path and the row both come from the tagged song. Tests therefore write
 * the tag first, set the expected DateAdd, and compare the stored row with SameSong.
 */
#include "import/mp3_import.h"

#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "common/date_time.h"
#include "formats/mix_string.h"
#include "import/import_fixture.h"
#include "tags/tag_bytes.h"

namespace kvx::test {
namespace {

using Mp3ImportTest = ImportFixture;

// Default options copy, so the source must keep its bytes; the row is expected to carry today's
// DateAdd.
TEST_F(Mp3ImportTest, CopiesToTheTagsPathAndStoresTheTagsSong) {
  TSongData song = SampleSong("\\ROCK\\SONG.MP3", "Song", 2);
  fs::path file = WriteTagged(in / "SONG.MP3", song);
  std::string bytes = ReadAll(file);

  ImportReport r = ImportFromMp3(base, in, {"SONG.MP3"}, {}, front);

  EXPECT_EQ(front.shown, std::vector<std::string>{"info: Импорт 1 файлов из 1 выполнен!"});
  EXPECT_EQ(ReadAll(Music("ROCK/SONG.MP3")), bytes);
  EXPECT_EQ(ReadAll(file), bytes);
  song.DateAdd = TodayDate();
  ASSERT_TRUE(Row(song.Path));
  EXPECT_TRUE(SameSong(*Row(song.Path), song));
  ASSERT_EQ(r.songs.size(), 1u);
  EXPECT_EQ(r.songs[0].file, file);
  EXPECT_EQ(r.songs[0].action, SongAction::Added);
}

// Move with KeepFileAndRow over three names, one untagged: two are imported, the untagged one
// stays and reports NoTag at index 1. The gauge goes 0, one step per file to 3, then back to 0.
TEST_F(Mp3ImportTest, MoveSkipsUntaggedFilesAndAdvancesTheGauge) {
  WriteTagged(in / "a.mp3", SampleSong("\\A.MP3", "A", 1));
  tmp.Write("in/plain.mp3", MakeSilentMp3(3));
  WriteTagged(in / "c.mp3", SampleSong("\\SUB\\C.MP3", "C", 2));
  ImportReport r = ImportFromMp3(base, in, {"a.mp3", "plain.mp3", "c.mp3"},
                                 {true, ReplacePolicy::KeepFileAndRow}, front);

  EXPECT_EQ(front.filesRefreshedBefore, std::vector<std::size_t>{0});  // before the message
  EXPECT_EQ(front.shown, std::vector<std::string>{"info: Импорт 2 файлов из 3 выполнен!"});
  EXPECT_EQ(front.gaugeMaximum, 3);
  EXPECT_EQ(front.positions, (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_EQ(r.songs[1].readFailure, ReadFailure::NoTag);
  EXPECT_FALSE(fs::exists(in / "a.mp3"));
  EXPECT_FALSE(fs::exists(in / "c.mp3"));
  EXPECT_TRUE(fs::exists(in / "plain.mp3"));
  EXPECT_TRUE(fs::exists(Music("SUB/C.MP3")));
  EXPECT_EQ(RowCount(), 2);
}

// The first song fills every field and the second only path, title and artist, so any value left
// from the first would show in B's NoAutoMix, Category or Time.
TEST_F(Mp3ImportTest, NothingOfOneFileCarriesOverToTheNext) {
  TSongData first = SampleSong("\\A.MP3", "A", 2);  // NoAutoMix set, every text filled
  TSongData second;
  second.Path = "\\B.MP3";
  second.Title = "B";
  second.Artist = "Band";
  WriteTagged(in / "a.mp3", first);
  WriteTagged(in / "b.mp3", second);

  ImportFromMp3(base, in, {"a.mp3", "b.mp3"}, {}, front);

  auto row = Row("\\B.MP3");
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->NoAutoMix);
  EXPECT_EQ(row->Category, "");
  EXPECT_EQ(row->Time, 0);
  EXPECT_EQ(row->Title, "B");
}

// The tag's path differs only in case from an existing row. KeepFileRewriteRow must rewrite that
// row, keeping its DateAdd and the present audio, and add no second row.
TEST_F(Mp3ImportTest, ALowerCasePathInTheTagFindsTheExistingRow) {
  TSongData old = SampleSong("\\ROCK\\SONG.MP3", "Old", 1);
  old.DateAdd = EncodeDateTime(2010, 1, 1);
  AddRow(old);
  tmp.Write("base/Music/ROCK/SONG.MP3", "old audio");
  TSongData tagged = SampleSong("\\rock\\song.mp3", "New", 3);
  WriteTagged(in / "song.mp3", tagged);

  ImportReport r =
      ImportFromMp3(base, in, {"song.mp3"}, {false, ReplacePolicy::KeepFileRewriteRow}, front);

  EXPECT_EQ(r.songs[0].action, SongAction::Rewritten);
  EXPECT_EQ(r.songs[0].fileStep.step, CopyOutcome::KeptPresent);
  EXPECT_EQ(RowCount(), 1);
  auto row = Row("\\ROCK\\SONG.MP3");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Title, "New");
  EXPECT_EQ(row->DateAdd, old.DateAdd);
  EXPECT_EQ(ReadAll(Music("ROCK/SONG.MP3")), "old audio");
}

// The import folder is the destination's own folder, so even a move with ReplaceFileAndRow ends as
// SameFile and stores the file where it is.
TEST_F(Mp3ImportTest, AFileAlreadyAtItsDestinationIsStoredWhereItIs) {
  fs::path file = WriteTagged(Music("ROCK/SONG.MP3"), SampleSong("\\ROCK\\SONG.MP3", "Song"));
  std::string bytes = ReadAll(file);

  ImportReport r = ImportFromMp3(base, base.musicPath / "ROCK", {"SONG.MP3"},
                                 {true, ReplacePolicy::ReplaceFileAndRow}, front);

  EXPECT_EQ(r.imported, 1);
  EXPECT_EQ(r.songs[0].fileStep.step, CopyOutcome::SameFile);
  EXPECT_EQ(ReadAll(file), bytes);
  EXPECT_TRUE(Row("\\ROCK\\SONG.MP3"));
}

// Both an empty list and one empty name are expected to end NotRun with nothing shown, although
// the table path names a missing folder.
TEST_F(Mp3ImportTest, NoFilesDoNothing) {
  base.songTablePath = tmp / "missing" / "BaseSong.db";
  EXPECT_EQ(ImportFromMp3(base, in, {}, {}, front).status, RunEnd::NotRun);
  EXPECT_EQ(ImportFromMp3(base, in, {""}, {}, front).status, RunEnd::NotRun);
  EXPECT_TRUE(front.shown.empty());
}

// What other programs write: a UTF-16 path description and a UTF-16 comment come through whole;
// a path that lost its letters to a conversion is refused, so two such songs never meet; what is
// missing is named.
TEST_F(Mp3ImportTest, TagsOfOtherProgramsImportWholeOrSayWhyNot) {
  // Builds a version 3 tag by hand: UTF-16 title, artist, a WXXX frame with the path and a COMM
  // frame with the mix string, then silent audio. It returns the song the mix string came from.
  auto file = [&](const char* name, const std::string& path, bool withMix = true) {
    const TSongData song = SampleSong(path, name, 3);
    const std::u16string mix = Cp1251ToUtf16(MixSTRFormer(song, true));
    std::string frames = Frame("TIT2", TextData(Enc::Utf16Le, Cp1251ToUtf16(name))) +
                         Frame("TPE1", TextData(Enc::Utf16Le, u"Группа"));
    if (!path.empty()) frames += Frame("WXXX", WxxxData(Enc::Utf16Le, u"", path));
    if (withMix) frames += Frame("COMM", CommData(Enc::Utf16Le, "eng", u"", mix));
    tmp.Write("in/" + std::string(name), Tag(3, frames, 100) + MakeSilentMp3(2));
    return song;
  };
  const TSongData a = file("a.mp3", "\\ROCK\\A.MP3");
  const TSongData b = file("b.mp3", "\\ROCK\\B.MP3");
  file("c.mp3", "\\??????\\C.MP3");  // Cyrillic written as Latin-1 by a tagger
  file("d.mp3", "\\??????\\C.MP3");
  // e has no WXXX frame and f no COMM frame.
  file("e.mp3", "");
  file("f.mp3", "\\F.MP3", false);

  ImportReport r =
      ImportFromMp3(base, in, {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3", "f.mp3"}, {}, front);

  std::vector<std::string> details;
  for (const auto& s : r.songs)
    details.push_back(SongActionText(s.action) + std::string(" ") + SongDetailText(s));
  EXPECT_EQ(details,
            (std::vector<std::string>{"добавлена файл скопирован", "добавлена файл скопирован",
                                      "пропущена недопустимый путь", "пропущена недопустимый путь",
                                      "пропущена в теге нет пути к файлу",
                                      "пропущена в теге нет строки микса"}));
  EXPECT_EQ(RowCount(), 2);
  for (const TSongData& song : {a, b}) {
    TSongData expected = song;
    // The artist is expected from TPE1, converted to the base's code page, and not from the mix
    // string.
    expected.Artist = Utf8ToCp1251("Группа");
    expected.Style = "";  // no genre frame
    expected.DateAdd = TodayDate();
    auto row = Row(song.Path);
    ASSERT_TRUE(row);
    EXPECT_TRUE(SameSong(*row, expected));
  }
  EXPECT_TRUE(fs::exists(Music("ROCK/A.MP3")));
  EXPECT_TRUE(fs::exists(Music("ROCK/B.MP3")));
}

// An empty folder with a bare name must resolve in the current folder, which InFolder sets to `in`
// for this test.
TEST_F(Mp3ImportTest, ABareFileNameIsInTheCurrentFolder) {
  WriteTagged(in / "up.mp3", SampleSong("\\UP.MP3", "Up"));
  InFolder here(in);

  ImportReport r = ImportFromMp3(base, fs::path(), {"up.mp3"}, {}, front);

  ASSERT_EQ(r.songs.size(), 1u);
  // The detail text is printed on failure to show why the song was skipped.
  EXPECT_EQ(r.songs[0].action, SongAction::Added) << SongDetailText(r.songs[0]);
  EXPECT_TRUE(fs::exists(Music("UP.MP3")));
  EXPECT_TRUE(Row("\\UP.MP3"));
}

}  // namespace
}  // namespace kvx::test
