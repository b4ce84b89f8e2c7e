/*
 * Tests the song check, which compares each song carried by an ESR file or an MP3 tag with the
 * song table and reports, through a callback, a differing field, a song missing from the table, or
 * a carrier without song data. Each test adds rows through the import fixture, writes one carrier
 * holding an altered copy of a row, and runs VerifyEsrSongs or VerifyTagSongs on it. Both the
 * collected differences and the returned summary counts are checked.
 */
#include "verify/song_verify.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "import/import_fixture.h"

namespace kvx::test {
namespace {

// The fields named, for a failure's message.
std::string Named(const std::vector<SongDifference>& found) {
  // Fields are joined with a trailing space, so two findings print as "Title Time ", which makes a
  // wrong count readable in the failure message.
  std::string names;
  for (const SongDifference& d : found) names += std::string(d.field) + " ";
  return names;
}

class SongVerifyTest : public ImportFixture {
 protected:
  enum class Carrier { Esr, Tag };

  // What the check finds when the song's only carrier holds `carried`.
  std::vector<SongDifference> Check(Carrier carrier, const TSongData& carried) {
    std::vector<SongDifference> found;
    // Differences are kept in the order the check reports them, which the tests index by.
    auto each = [&](const SongDifference& d) { found.push_back(d); };
    auto table = OpenSongTable(base.songTablePath);
    VerifySummary summary;
    if (carrier == Carrier::Esr) {
      // The song is stored under number 1, which the field test expects back as the finding's
      // number.
      const fs::path esr = WriteEsr(in / "songs.esr", {{1, carried}}, -1, 1);
      summary = VerifyEsrSongs(*table, EsrReader::Open(esr), each);
      EXPECT_EQ(summary.esrSongs, 1);
    } else {
      summary = VerifyTagSongs(*table, {WriteTagged(in / "song.mp3", carried)}, each);
      EXPECT_EQ(summary.tags, 1);
    }
    // A song counts once in `differing` however many findings it has, so the count is 0 or 1 here.
    EXPECT_EQ(summary.differing, found.empty() ? 0 : 1);
    return found;
  }
};

// Each case changes one field of a copy of the row; an empty `field` means no finding is expected.
// For example, a table Time of 201 plus 0.0004 gives no finding, while 201 plus 0.001 is reported
// as "201.001" against "201".
TEST_F(SongVerifyTest, FindsEachFieldThatDiffersAndOnlyThat) {
  const TSongData row = SampleSong("\\ROCK\\SONG.MP3", "Song");
  AddRow(row);
  struct Case {
    const char* what;
    std::function<void(TSongData&)> change;
    std::string field, inFile, inTable;  // no field: the song matches
  } cases[] = {
      {"the same song", [](TSongData&) {}, "", "", ""},
      {"a time below a millisecond is no change", [](TSongData& s) { s.Time += 0.0004; }, "", "",
       ""},
      {"a path another tool spelled", [](TSongData& s) { s.Path = "\\rock/song.mp3"; }, "", "", ""},
      {"title", [](TSongData& s) { s.Title = "Other"; }, "Title", "Other", "Song"},
      {"one millisecond", [](TSongData& s) { s.Time += 0.001; }, "Time", "201.001", "201"},
      {"protect, not language", [](TSongData& s) { s.Protect = 31.5; }, "Protect", "31.5", "30"},
      {"language, not protect", [](TSongData& s) { s.Language = "EN"; }, "Language", "EN", "RU"},
      {"part of the day gone", [](TSongData& s) { s.DayPart = ""; }, "DayPart", "", "Day"},
      {"volume", [](TSongData& s) { s.StartVol = -6; }, "StartVol", "-6", "90"},
      {"no-auto-mix mark", [](TSongData& s) { s.NoAutoMix = true; }, "NoAutoMix", "true", "false"},
  };
  // Every case runs against both carriers, so both paths must agree on what counts as a
  // difference.
  for (Carrier carrier : {Carrier::Esr, Carrier::Tag}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(carrier == Carrier::Esr ? "ESR: " : "tag: ") + c.what);
      // A fresh copy per case keeps one case's change from leaking into the next.
      TSongData carried = row;
      c.change(carried);
      std::vector<SongDifference> found = Check(carrier, carried);
      if (c.field.empty()) {
        EXPECT_TRUE(found.empty()) << Named(found);
        continue;
      }
      // Asserting the count first stops the test before found[0] is read from an empty or longer
      // list.
      ASSERT_EQ(found.size(), 1u) << Named(found);
      EXPECT_EQ(found[0].kind, DifferenceKind::Field);
      EXPECT_EQ(found[0].path, "\\ROCK\\SONG.MP3");
      EXPECT_EQ(found[0].field, c.field);
      EXPECT_EQ(found[0].inFile, c.inFile);
      EXPECT_EQ(found[0].inTable, c.inTable);
      // ESR findings carry the song number and no file; tag findings carry number 0 and a file.
      EXPECT_EQ(found[0].number, carrier == Carrier::Esr ? 1 : 0);
      EXPECT_EQ(found[0].file.empty(), carrier == Carrier::Esr);
    }
  }
}

// A song without a part of the day leaves it out of both carriers; what the import makes of that
// ("*" from an ESR file, nothing from a tag) matches too, anything else does not.
TEST_F(SongVerifyTest, AMissingPartOfTheDay) {
  struct Case {
    const char* inTable;
    bool esrDiffers, tagDiffers;
  } cases[] = {{"", false, false}, {"*", false, true}, {"Day", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inTable);
    // A fresh base per case means each row is the only one under its path.
    TempFolder other;
    CreateSongBase(other.path());
    base.songTablePath = SongTablePathOf(other.path().string());
    TSongData row = SampleSong("\\ROCK\\SONG.MP3", "Song");
    row.DayPart = c.inTable;
    AddRow(row);
    TSongData carried = row;
    // Both carriers leave the part of the day out, whatever the table holds.
    carried.DayPart = "";
    EXPECT_EQ(Check(Carrier::Esr, carried).size(), c.esrDiffers ? 1u : 0u);
    EXPECT_EQ(Check(Carrier::Tag, carried).size(), c.tagDiffers ? 1u : 0u);
  }
}

TEST_F(SongVerifyTest, SongsMissingFromTheTableAndFilesWithoutSongData) {
  AddRow(SampleSong("\\ROCK\\SONG.MP3", "Song"));
  for (Carrier carrier : {Carrier::Esr, Carrier::Tag}) {
    std::vector<SongDifference> found = Check(carrier, SampleSong("\\POP\\NEW.MP3", "New"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, DifferenceKind::NotInTable);
    EXPECT_EQ(found[0].path, "\\POP\\NEW.MP3");
  }

  // Both carriers are checked by hand here so their summaries can be added into one.
  std::vector<SongDifference> found;
  auto each = [&](const SongDifference& d) { found.push_back(d); };
  auto table = OpenSongTable(base.songTablePath);
  // An empty title is what makes this ESR song count as carrying no song data.
  TSongData untitled = SampleSong("\\ROCK\\SONG.MP3", "");
  const fs::path esr = WriteEsr(in / "songs.esr", {{2, untitled}}, -1, 2);
  VerifySummary summary = VerifyEsrSongs(*table, EsrReader::Open(esr), each);
  const fs::path untagged = in / "plain.mp3";
  // A silent MP3 with no tag gives the tag path its no-song-data case.
  WriteBytes(untagged, MakeSilentMp3(1));
  summary += VerifyTagSongs(*table, {untagged}, each);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].kind, DifferenceKind::NoSongData);
  EXPECT_EQ(found[0].number, 2);
  EXPECT_EQ(found[1].kind, DifferenceKind::NoSongData);
  EXPECT_EQ(found[1].file, untagged);
  // The ESR song and the untagged file are each counted once, and both differ.
  EXPECT_EQ(summary.checked(), 2);
  EXPECT_EQ(summary.differing, 2);

  // A file that cannot be read at all is no finding but an error.
  EXPECT_THROW(VerifyTagSongs(*table, {in / "missing.mp3"}, each), std::runtime_error);
}

}  // namespace
}  // namespace kvx::test
