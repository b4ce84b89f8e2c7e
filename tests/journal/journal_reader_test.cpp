// A journal read a line at a time: forward and backward give the same lines, and the first line
// that does not count ends the journal, whatever follows it.

#include "journal/journal_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/run_journal.h"
#include "support/temp_folder.h"

namespace kvx::test {
namespace {

TEST(JournalReader, ReadsTheSameLinesBothWaysUpToTheFirstThatDoesNotCount) {
  const std::string good = R"({"type":"copy","to":"LATE"})"
                           "\n";
  const std::string end = R"({"type":"end","songs":3})"
                          "\n";
  struct Case {
    const char* name;
    std::string after;  // what follows the good lines
    bool ended;         // Forward reaches an end line
    bool endLast;       // ... which is the last line
  };
  const Case cases[] = {
      {"an end line", end, true, true},
      {"lines after the end line", end + good, true, false},
      {"a line cut off", R"({"type":"copy","to":"CUT"})", false, false},
      {"an end line cut off", end.substr(0, end.size() - 1), false, false},
      {"a line that is no object", "[1,2]\n" + good + end, false, true},
      {"a line nested too deep",
       R"({"a":[[[[[[[[[[1]]]]]]]]]]})"
       "\n" +
           good,
       false, false},
      {"a line too long", "{\"a\":\"" + std::string(kMaxJournalLine, 'x') + "\"}\n" + good, false,
       false},
      {"bytes that are no JSON", std::string("\0\0\0\n", 4) + good, false, false},
      {"nothing", "", false, false},
  };
  // Lines across many blocks, one of them longer than a block.
  std::vector<std::string> lines;
  for (int n = 0; n < 3000; ++n)
    lines.push_back(R"({"type":"row-add","song":"\\SONG )" + std::to_string(n) + R"(.MP3"})");
  lines.insert(lines.begin() + 1500,
               R"({"type":"row-add","song":")" + std::string(200000, 'L') + R"("})");
  TempFolder tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = R"({"type":"run","id":"R"})"
                       "\n";
    for (const std::string& line : lines) text += line + "\n";
    WriteBytes(JournalFileOf(tmp.path(), "R"), text + c.after);

    JournalReader journal(tmp.path(), "R");
    std::vector<std::string> forward, backward;
    const auto ended =
        journal.Forward([&](const nlohmann::json& e) { forward.push_back(e.dump()); });
    journal.Backward([&](const nlohmann::json& e) { backward.insert(backward.begin(), e.dump()); });

    ASSERT_EQ(forward.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
      ASSERT_EQ(forward[i], nlohmann::json::parse(lines[i]).dump()) << i;
    EXPECT_EQ(backward, forward);
    EXPECT_EQ(ended.has_value(), c.ended);
    // Listing reads the last line alone.
    EXPECT_EQ(journal.LastEnd().has_value(), c.endLast);
  }
}

}  // namespace
}  // namespace kvx::test
