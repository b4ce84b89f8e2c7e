/*
 * Tests fingerprint packing and the sound cache kept under the base's cache folder. Entry builds
 * every cached sound from a seed, so each field differs from seed to seed. The tests check
 * round-tripping and lookup by path and file stamp. They also check what damaged bytes cost, how
 * damaged, foreign and overgrown files get rewritten, and that links in the cache's place are not
 * followed.
 */
#include "dupes/sound_cache.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dupes/print_packing.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

// Each item is the previous one with up to four random bits flipped; every 17th item, starting at
// i = 0, gets 20 flips instead.
AcousticPrint RandomPrint(std::size_t items, unsigned seed) {
  std::mt19937 random(seed);
  AcousticPrint print;
  std::uint32_t item = random();
  for (std::size_t i = 0; i < items; ++i) {
    // Neighbouring items differ in a few bits, as a fingerprint's do; now and then in many.
    const int flips = i % 17 == 0 ? 20 : static_cast<int>(random() % 5);
    for (int f = 0; f < flips; ++f) item ^= 1u << (random() % 32);
    print.push_back(item);
  }
  return print;
}

// Every field that varies depends on seed: seed 1 gives stamp {1001, 1700000000123456790} and, by
// default, a 220-item print.
CachedSound Entry(const std::string& path, unsigned seed, std::size_t items = 220) {
  CachedSound e;
  e.songPath = path;
  e.stamp = {1000 + seed, 1700000000123456789 + seed};
  e.sound.audio = {0x1234 + seed, 0x5678, 900 + seed};
  e.sound.framesFound = true;
  e.sound.bitRate = 192000;
  e.sound.duration = 215.125;
  e.sound.printMade = true;
  e.sound.print = RandomPrint(items, seed);
  return e;
}

TEST(PrintPackingTest, PacksAndUnpacksEveryPrint) {
  for (const AcousticPrint& print :
       {AcousticPrint{}, AcousticPrint{0}, AcousticPrint{0xFFFFFFFFu, 0, 0x80000001u, 0x80000001u},
        RandomPrint(1000, 7)}) {
    const std::string packed = PackPrint(print);
    // Unpacking is told the item count; the empty print, a single zero and all-bits values test
    // the edges.
    EXPECT_EQ(UnpackPrint(packed, print.size()), print);
  }
  const AcousticPrint typical = RandomPrint(220, 3);
  // A typical 220-item print must pack into under 660 bytes, against 880 at four bytes an item.
  EXPECT_LT(PackPrint(typical).size(), typical.size() * 3);
}

TEST(PrintPackingTest, RefusesBytesThatAreNoPrint) {
  const std::string packed = PackPrint(RandomPrint(50, 5));
  // The count given must fit the bytes exactly: one item too many, a trailing byte or three
  // missing bytes each fail.
  EXPECT_FALSE(UnpackPrint(packed, 51));           // too few items
  EXPECT_FALSE(UnpackPrint(packed + "\x21", 50));  // bytes left over
  EXPECT_FALSE(UnpackPrint(packed.substr(0, packed.size() - 3), 50));
  EXPECT_FALSE(UnpackPrint(std::string(4, '\xFF'), 1));  // carries without end
  EXPECT_FALSE(UnpackPrint("\xEF\x0E\x0E", 1));          // a bit past 31
}

TEST(SoundCacheTest, AnEntryReadsBackAsWritten) {
  const CachedSound e = Entry("\\ROCK\\ПЕСНЯ.MP3", 1);
  const auto back = DecodeCachedSound(EncodeCachedSound(e));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->songPath, e.songPath);
  EXPECT_EQ(back->stamp, e.stamp);
  EXPECT_EQ(back->sound, e.sound);
}

TEST(SoundCacheTest, KeepsTheSoundsOfFilesThatAreAsTheyWere) {
  TempFolder base;
  {
    SoundCache cache(base.path());
    cache.Put(Entry("\\A.MP3", 1));
    cache.Put(Entry("\\B.MP3", 2));
    ASSERT_TRUE(cache.Flush());
    CachedSound newer = Entry("\\A.MP3", 3);
    // The second flush appends A's newer entry, so the file holds two entries for \A.MP3.
    cache.Put(newer);
    ASSERT_TRUE(cache.Flush());
  }
  SoundCache cache(base.path());
  // On reopening, the later A entry replaces the earlier one, so two paths remain.
  EXPECT_EQ(cache.size(), 2u);
  const CachedSound a = Entry("\\A.MP3", 3);
  ASSERT_NE(cache.Find("\\A.MP3", a.stamp), nullptr);
  EXPECT_EQ(*cache.Find("\\A.MP3", a.stamp), a.sound);  // the last entry of a path counts
  // A file of another size or time is not the file whose sound was kept.
  EXPECT_EQ(cache.Find("\\A.MP3", {a.stamp.size + 1, a.stamp.modified}), nullptr);
  EXPECT_EQ(cache.Find("\\A.MP3", {a.stamp.size, a.stamp.modified + 1}), nullptr);
  // Paths are compared exactly, so the lower-case path names another song.
  EXPECT_EQ(cache.Find("\\a.mp3", a.stamp), nullptr);
  // A sound read without fingerprints does not do where one is wanted.
  CachedSound bare = Entry("\\C.MP3", 4);
  bare.sound.printMade = false;
  bare.sound.print.clear();
  cache.Put(bare);
  // Put alone, with no Flush, is enough for Find in this run. Find's default demands a print;
  // passing false accepts an entry without one.
  EXPECT_EQ(cache.Find("\\C.MP3", bare.stamp), nullptr);
  EXPECT_NE(cache.Find("\\C.MP3", bare.stamp, false), nullptr);
}

TEST(SoundCacheTest, DamageCostsOnlyTheEntriesItHits) {
  const CachedSound a = Entry("\\A.MP3", 1), b = Entry("\\B.MP3", 2), c = Entry("\\C.MP3", 3);
  const std::string whole = CacheFileBytes({&a, &b, &c});
  // The file starts with a 16-byte header and each entry adds 16 bytes around its encoding, so the
  // second entry begins at header + entryA.
  const std::size_t header = 16;
  const std::size_t entryA = 16 + EncodeCachedSound(a).size();
  auto flipped = [&](std::size_t at) {
    std::string bytes = whole;
    bytes[at] ^= 0x10;
    return bytes;
  };
  // Damage inside one entry loses only that entry, and reading resumes at the next, so C survives
  // B's damage. Stray bytes are skipped, while a changed header byte makes the whole file foreign.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> paths;
    bool foreign;
  } cases[] = {
      {"whole", whole, {"\\A.MP3", "\\B.MP3", "\\C.MP3"}, false},
      {"a byte of the second entry's sound",
       flipped(header + entryA + 60),
       {"\\A.MP3", "\\C.MP3"},
       false},
      {"the second entry's length", flipped(header + entryA + 5), {"\\A.MP3", "\\C.MP3"}, false},
      {"cut inside the last entry",
       whole.substr(0, whole.size() - 9),
       {"\\A.MP3", "\\B.MP3"},
       false},
      {"stray bytes between entries",
       whole.substr(0, header + entryA) + "KVXs\x07garbage" + whole.substr(header + entryA),
       {"\\A.MP3", "\\B.MP3", "\\C.MP3"},
       false},
      {"another version", flipped(9), {}, true},
      {"no cache at all", "Лучшие песни 1998 года", {}, true},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    const CacheContents contents = ReadCacheBytes(t.bytes);
    std::vector<std::string> paths;
    for (const CachedSound& e : contents.entries) paths.push_back(e.songPath);
    EXPECT_EQ(paths, t.paths);
    EXPECT_EQ(contents.foreign, t.foreign);
    // wastedBytes is nonzero whenever anything was skipped, even stray bytes lying between intact
    // entries.
    EXPECT_EQ(contents.wastedBytes == 0, t.paths.size() == 3 && std::string(t.name) == "whole");
  }
  EXPECT_EQ(ReadCacheBytes(whole).entries[1].sound, b.sound);
}

TEST(SoundCacheTest, ADamagedFileIsRewrittenAndAppendedTo) {
  TempFolder base;
  const fs::path file = base / kSoundCacheFolder / kSoundCacheFile;
  {
    SoundCache cache(base.path());
    cache.Put(Entry("\\A.MP3", 1));
    cache.Put(Entry("\\B.MP3", 2));
    ASSERT_TRUE(cache.Flush());
  }
  // A run killed while appending leaves a cut-off entry at the end.
  std::string bytes = ReadAll(file);
  const CachedSound c = Entry("\\C.MP3", 3);
  // The first 40 bytes of C's entry, taken after CacheFileBytes' 16-byte header, mimic an append
  // cut short.
  WriteBytes(file, bytes + CacheFileBytes({&c}).substr(16, 40));
  {
    SoundCache cache(base.path());
    EXPECT_EQ(cache.size(), 2u);
    cache.Put(Entry("\\D.MP3", 4));
    ASSERT_TRUE(cache.Flush());
  }
  // After the next flush the file reads back as A, B and D, with the cut entry gone.
  EXPECT_EQ(SoundCache(base.path()).size(), 3u);
  // A foreign file in the cache's place is replaced whole at the next write.
  WriteBytes(file, "не кэш");
  {
    SoundCache cache(base.path());
    EXPECT_EQ(cache.size(), 0u);
    cache.Put(Entry("\\E.MP3", 5));
    ASSERT_TRUE(cache.Flush());
  }
  // The foreign file was rewritten whole: no foreign flag, no wasted bytes, only E.
  const CacheContents contents = ReadCacheBytes(ReadAll(file));
  EXPECT_FALSE(contents.foreign);
  EXPECT_EQ(contents.wastedBytes, 0u);
  ASSERT_EQ(contents.entries.size(), 1u);
  EXPECT_EQ(contents.entries[0].songPath, "\\E.MP3");
}

TEST(SoundCacheTest, EntriesThatNoLongerCountAreDroppedWhenTheyGrowMany) {
  TempFolder base;
  const fs::path file = base / kSoundCacheFolder / kSoundCacheFile;
  SoundCache cache(base.path());
  // Each round adds a new A with another stamp plus the same B again; kept as they are, the file
  // would hold 40 entries.
  for (unsigned round = 0; round < 20; ++round) {
    cache.Put(Entry("\\A.MP3", round));
    cache.Put(Entry("\\B.MP3", 100));
    ASSERT_TRUE(cache.Flush());
  }
  const std::size_t one = 16 + EncodeCachedSound(Entry("\\B.MP3", 100)).size();
  // A bound of five entries' worth shows that stale entries are dropped as they pile up.
  EXPECT_LT(fs::file_size(file), 16 + 5 * one);
  // Retain keeps only the paths the predicate accepts; after the flush the file is its header plus
  // one B entry.
  cache.Retain([](std::string_view path) { return path == "\\B.MP3"; });
  ASSERT_TRUE(cache.Flush());
  const SoundCache again(base.path());
  EXPECT_EQ(again.size(), 1u);
  EXPECT_EQ(fs::file_size(file), 16 + one);
}

TEST(SoundCacheTest, LinksInTheCachesPlaceAreNotFollowed) {
  TempFolder base, elsewhere;
  // The cache folder a link to another folder: nothing is read or written there.
  fs::create_directory_symlink(elsewhere.path(), base / kSoundCacheFolder);
  {
    SoundCache cache(base.path());
    cache.Put(Entry("\\A.MP3", 1));
    // With the folder a link, Flush fails and writes nothing, yet the entry can still be found in
    // memory.
    EXPECT_FALSE(cache.Flush());
    EXPECT_NE(cache.Find("\\A.MP3", Entry("\\A.MP3", 1).stamp), nullptr);  // for this run
  }
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  fs::remove(base / kSoundCacheFolder);
  // The cache file a link to another file: the link is replaced, its target left alone.
  fs::create_directory(base / kSoundCacheFolder);
  const fs::path target = elsewhere.Write("precious.txt", "не трогать");
  fs::create_symlink(target, base / kSoundCacheFolder / kSoundCacheFile);
  {
    SoundCache cache(base.path());
    // The linked file is not read, so the cache starts empty; the flush replaces the link with a
    // file of its own.
    EXPECT_EQ(cache.size(), 0u);
    cache.Put(Entry("\\A.MP3", 1));
    EXPECT_TRUE(cache.Flush());
  }
  EXPECT_EQ(ReadAll(target), "не трогать");
  EXPECT_FALSE(fs::is_symlink(base / kSoundCacheFolder / kSoundCacheFile));
  EXPECT_EQ(SoundCache(base.path()).size(), 1u);
}

}  // namespace
}  // namespace kvx::test
