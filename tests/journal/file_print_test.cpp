// File prints in both kinds: they tell apart files that differ in size, head or tail, and read
// back from their text as the kind they were made.

#include "journal/file_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace kvx::test {
namespace {

TEST(FilePrint, TellsFilesApartByTheirSizeHeadAndTail) {
  TempFolder tmp;
  const std::string big(3 * kPrintSpan, 'm');
  std::string head = big, tail = big, middle = big;
  head[10] = 'x';
  tail[big.size() - 10] = 'x';
  middle[big.size() / 2] = 'x';  // between the spans: not looked at
  struct Case {
    const char* name;
    std::string a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"the same bytes", big, big, true},       {"a byte of the head", big, head, false},
      {"a byte of the tail", big, tail, false}, {"a byte in the middle", big, middle, true},
      {"one byte more", big, big + 'm', false}, {"small files", "abc", "abd", false},
      {"empty and one byte", "", "a", false},
  };
  for (PrintKind kind : {PrintKind::Fnv, PrintKind::Xxh3})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (kind == PrintKind::Fnv ? ", fnv" : ", xxh3"));
      const std::optional<FilePrint> a = PrintOf(tmp.Write("a", c.a), kind);
      const std::optional<FilePrint> b = PrintOf(tmp.Write("b", c.b), kind);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(a->kind, kind);
      EXPECT_EQ(*a == *b, c.same);
    }
  EXPECT_FALSE(PrintOf(tmp / "none"));
}

TEST(FilePrint, ReadsBackFromItsTextAsTheKindItWasMade) {
  TempFolder tmp;
  const auto file = tmp.Write("f", std::string(kPrintSpan + 7, 'q'));
  for (PrintKind kind : {PrintKind::Fnv, PrintKind::Xxh3}) {
    const FilePrint print = *PrintOf(file, kind);
    const std::optional<FilePrint> back = FilePrint::FromText(print.Text());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, print);
    EXPECT_EQ(PrintLike(file, back), print);
  }
  EXPECT_NE(PrintOf(file, PrintKind::Fnv)->Text(), PrintOf(file, PrintKind::Xxh3)->Text());
  // A print the journal wrote before XXH3: size, head and tail hashes.
  EXPECT_EQ(FilePrint::FromText("5:00000000000000ff:0000000000000001"),
            (FilePrint{PrintKind::Fnv, 5, 0xff, 1}));
  for (const char* bad : {"", "x3:", "5:ff", "x3:5:ff", "5:zz:1", "x:5:ff:1", "-1:0:0"})
    EXPECT_FALSE(FilePrint::FromText(bad)) << bad;
}

}  // namespace
}  // namespace kvx::test
