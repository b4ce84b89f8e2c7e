/*
 * Exercises ExportList and AddSongsToList. Insertion keeps order and refuses a path already
 * listed, and deletion by position or by index set forgets the path so it can be inserted again.
 * Adding songs drives a front end's progress gauge and its event pumping, which GaugeFrontEnd
 * records without asking anything.
 */
#include "export/export_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/add_songs.h"
#include "run/quiet_front_end.h"

namespace kvx {
namespace {

TSongItem Song(const std::string& path) {
  TSongItem item;
  item.Title = "T" + path;
  item.Artist = "A";
  item.Path = path;
  return item;
}

// Paths run from \S0.MP3 to \S{n-1}.MP3, one per position, so each position maps to a known path.
ExportList ListOf(int n) {
  ExportList list;
  for (int i = 0; i < n; ++i) {
    TSongItem item;
    item.Path = "\\S" + std::to_string(i) + ".MP3";
    list.InsertInList(item);
  }
  return list;
}

std::vector<std::string> Paths(const ExportList& list) {
  std::vector<std::string> out;
  for (const auto& item : list.items()) out.push_back(item.Path.str());
  return out;
}

TEST(ExportList, KeepsOrderAndRefusesAnExactlyEqualPath) {
  ExportList list;
  EXPECT_TRUE(list.InsertInList(Song("\\B.MP3")));
  EXPECT_TRUE(list.InsertInList(Song("\\A.MP3")));
  EXPECT_FALSE(list.InsertInList(Song("\\B.MP3")));
  EXPECT_TRUE(list.InsertInList(Song("\\b.mp3")));  // case counts
  // Paths equal after the cut to 160 characters are one entry.
  EXPECT_TRUE(list.InsertInList(Song("\\" + std::string(200, 'X'))));
  // Its first 160 characters match the 200-character path above, so it counts as a duplicate; the
  // four entries are \B, \A, \b and the long path.
  EXPECT_FALSE(list.InsertInList(Song("\\" + std::string(180, 'X'))));
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(Paths(list)[0], "\\B.MP3");
  EXPECT_EQ(Paths(list)[2], "\\b.mp3");
}

TEST(ExportList, DeletesOneEntryAndForgetsItsPath) {
  ExportList list;
  for (const char* p : {"0", "1", "2"}) list.InsertInList(Song(p));
  // With three entries, -1 and 3 fall outside the range and leave the list unchanged.
  list.DeleteFromList(-1);
  list.DeleteFromList(3);
  EXPECT_EQ(list.size(), 3u);
  list.DeleteFromList(1);
  EXPECT_EQ(Paths(list), (std::vector<std::string>{"0", "2"}));
  EXPECT_FALSE(list.Contains("1"));
  EXPECT_TRUE(list.InsertInList(Song("1")));  // a deleted path may come back, at the end
  EXPECT_EQ(Paths(list).back(), "1");
}

// Records the gauge and the event pumps; asks nothing.
class GaugeFrontEnd : public QuietFrontEnd {
 public:
  void ProgressSet(int position) override { seen.push_back(position); }
  void PumpEvents() override { ++pumped; }

  std::vector<int> seen;
  int pumped = 0;
};

// With 25 songs the gauge gets one position per song: 4 and 8 for the first two and 100 for the
// last. Events are pumped once per tenth song.
TEST(AddSongsToList, ReportsProgressAndBreathesEveryTenthSong) {
  std::vector<TSongItem> songs;
  for (int i = 0; i < 25; ++i) songs.push_back(Song(std::to_string(i)));
  GaugeFrontEnd front;
  std::vector<int>& seen = front.seen;
  ExportList list;
  AddSongsToList(list, songs, front);
  EXPECT_EQ(front.pumped, 2);  // after the 10th and the 20th
  ASSERT_EQ(seen.size(), 25u);
  EXPECT_EQ(seen.front(), 4);
  EXPECT_EQ(seen[1], 8);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_EQ(list.size(), 25u);

  // The same songs again: nothing added, the progress still runs to 100.
  seen.clear();
  // Every path is already listed, so each insert is refused and the first entry stays "0".
  AddSongsToList(list, songs, front);
  EXPECT_EQ(list.size(), 25u);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_EQ(Paths(list).front(), "0");
}

// Repeats the bottom-up deletion comparison; 9 and 7 exceed the five entries and are only checked
// against the one-by-one result.
TEST(ExportListDeleteIndexes, SameAsDeletingOneByOneFromTheBottom) {
  const std::vector<std::vector<std::size_t>> cases = {
      {}, {0}, {4}, {1, 3}, {0, 1, 2, 3, 4}, {2, 3}, {0, 4}, {4, 9}, {7}};
  for (const auto& indexes : cases) {
    ExportList batch = ListOf(5), single = ListOf(5);
    batch.DeleteIndexes(indexes);
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
      single.DeleteFromList(static_cast<std::int32_t>(*it));
    EXPECT_EQ(Paths(batch), Paths(single));
    for (std::size_t i : indexes) {
      if (i < 5) {
        EXPECT_FALSE(batch.Contains("\\S" + std::to_string(i) + ".MP3"));
      }
    }
  }
  ExportList list = ListOf(3);
  list.DeleteIndexes({1});
  TSongItem again;
  again.Path = "\\S1.MP3";
  EXPECT_TRUE(list.InsertInList(again));  // a removed path may be listed anew
}

}  // namespace
}  // namespace kvx
