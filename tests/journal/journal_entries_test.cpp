// The journal's lines: each kind written in the form journals on disk already have, read back
// alike, and a damaged or foreign line or journal refused with the reason.

#include "journal/journal_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/esr_import.h"
#include "import/import_fixture.h"
#include "journal/run_journal.h"
#include "journal/run_list.h"
#include "run/undo_run.h"

namespace kvx::test {
namespace {

TEST(JournalEntries, EachKindIsWrittenInItsFormAndReadBackAlike) {
  // The old row values hold a float and a null, so the row entries show that both survive writing
  // and reading.
  const nlohmann::json old = {{"FName", "A"}, {"FTime", 1.5}, {"FNoAutoMix", nullptr}};
  const std::vector<std::pair<JournalEntry, const char*>> cases = {
      {FolderEntry{"POP"}, R"({"path":"POP","type":"folder"})"},
      {BroughtEntry{false, "/in/x/../A.MP3", "POP/A.MP3", "\\POP\\A.MP3", "5:1:2"},
       R"({"from":"/in/x/../A.MP3","print":"5:1:2","song":"\\POP\\A.MP3","to":"POP/A.MP3","type":"copy"})"},
      {BroughtEntry{true, "/in/A.MP3", "A.MP3", "\\A.MP3", ""},
       R"({"from":"/in/A.MP3","print":"","song":"\\A.MP3","to":"A.MP3","type":"move"})"},
      {ReplaceEntry{"/in/A.MP3", "A.MP3", true, "\\A.MP3", "5:1:2", "3", "4:2:2"},
       R"({"from":"/in/A.MP3","kept":"3","keptPrint":"4:2:2","move":true,"print":"5:1:2","song":"\\A.MP3","to":"A.MP3","type":"replace"})"},
      {SourceRemovedEntry{"/in/A.MP3", "A.MP3", "\\A.MP3", "5:1:2"},
       R"({"from":"/in/A.MP3","print":"5:1:2","song":"\\A.MP3","to":"A.MP3","type":"source-removed"})"},
      {TagEntry{"A.MP3", "\\A.MP3", "1", "9:1:1", 10, 20, "00ff", 4, "0a0b"},
       R"({"audioSpan":4,"audioTail":"0a0b","kept":"1","keptPrint":"9:1:1","path":"A.MP3","replaces":10,"song":"\\A.MP3","tagHash":"00ff","type":"tag","written":20})"},
      {RowAddEntry{"\\\xC0.MP3"}, R"({"song":"\\А.MP3","type":"row-add"})"},
      {RowRewriteEntry{"\\A.MP3", old},
       R"({"old":{"FName":"A","FNoAutoMix":null,"FTime":1.5},"song":"\\A.MP3","type":"row-rewrite"})"},
      {RowStoredEntry{"\\A.MP3", "0123"}, R"({"row":"0123","song":"\\A.MP3","type":"row-stored"})"},
      {RowDeleteEntry{"\\A.MP3", old},
       R"({"old":{"FName":"A","FNoAutoMix":null,"FTime":1.5},"song":"\\A.MP3","type":"row-delete"})"},
      {RowRestoreEntry{"\\A.MP3", old},
       R"({"old":{"FName":"A","FNoAutoMix":null,"FTime":1.5},"song":"\\A.MP3","type":"row-restore"})"},
      {SourceRestoreEntry{"/in/A.MP3", "A.MP3"},
       R"({"from":"A.MP3","path":"/in/A.MP3","type":"source-restore"})"},
      {FileRemoveEntry{"A.MP3"}, R"({"path":"A.MP3","type":"file-remove"})"},
      {FileRestoreEntry{"A.MP3", "2"}, R"({"kept":"2","path":"A.MP3","type":"file-restore"})"},
      {TagRestoreEntry{"A.MP3", "2"}, R"({"kept":"2","path":"A.MP3","type":"tag-restore"})"},
      {FolderRemoveEntry{"POP"}, R"({"path":"POP","type":"folder-remove"})"},
  };
  // Each case pairs an entry with the exact line it must dump to; nlohmann::json keeps object keys
  // in sorted order, which is why every expected line lists its keys alphabetically.
  for (const auto& [entry, line] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ToJson(entry).dump(), line);
    const JournalEntry back = EntryFromJson(nlohmann::json::parse(line));
    // Comparing variant indexes checks that reading picked the same entry kind, not merely some
    // kind that dumps to the same text.
    EXPECT_EQ(back.index(), entry.index());
    // Dumping the entry read back must give the very same line, so the round trip loses no field.
    EXPECT_EQ(ToJson(back).dump(), line);
  }
}

// Each case is a line that must be refused with a JournalForged exception whose message contains
// the listed reason.
TEST(JournalEntries, ADamagedOrForeignLineIsRefusedWithItsReason) {
  // The cases cover a missing or non-string type, an unknown type, a missing field, destination
  // paths that leave the music folder (absolute or climbing with ..), relative or climbing source
  // paths, and fields of the wrong JSON type.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"path":"A"})", "запись без типа"},
      {R"({"type":7})", "запись без типа"},
      {R"({"type":"erase-everything","path":"A"})", "неизвестная запись «erase-everything»"},
      {R"({"type":"copy","from":"/in/A","song":"A","print":""})", "нет поля to"},
      {R"({"type":"copy","from":"/in/A","to":"/etc/passwd","song":"A","print":""})",
       "путь вне папки музыки: /etc/passwd"},
      {R"({"type":"copy","from":"/in/A","to":"POP/../../x","song":"A","print":""})",
       "путь вне папки музыки"},
      {R"({"type":"folder","path":{"bytes":"zz"}})", "неверный путь в поле path"},
      {R"({"type":"move","from":"in/A","to":"A","song":"A","print":""})",
       "неверный путь исходного файла"},
      {R"({"type":"move","from":"/in/../A","to":"A","song":"A","print":""})",
       "неверный путь исходного файла"},
      {R"({"type":"move","from":"/in/A","to":"A","song":{"cp1251":"q"},"print":""})",
       "неверная песня"},
      {R"({"type":"move","from":"/in/A","to":"A","song":"A","print":5})", "неверное поле print"},
      {R"({"type":"replace","from":"/in/A","to":"A","move":"yes","song":"A","print":"","kept":"1","keptPrint":""})",
       "неверное поле move"},
      {R"({"type":"replace","from":"/in/A","to":"A","move":false,"song":"A","print":"","kept":"../1","keptPrint":""})",
       "неверное имя сохранённого файла"},
      {R"({"type":"tag","path":"A","song":"A","kept":"1","keptPrint":"","replaces":-4,"written":1,"tagHash":"","audioSpan":0,"audioTail":""})",
       "неверное поле replaces"},
      {R"({"type":"row-rewrite","song":"A","old":[1]})", "нет прежних значений строки"},
      {R"({"type":"row-rewrite","song":"A","old":{"FName":{"cp1251":"x"}}})",
       "неверные прежние значения строки"},
  };
  for (const auto& [line, why] : cases) {
    SCOPED_TRACE(line);
    try {
      EntryFromJson(nlohmann::json::parse(line));
      // This is reached only when the line was read without an exception; an exception of any
      // other type escapes the try and fails the test.
      ADD_FAILURE() << "read";
    } catch (const JournalForged& e) {
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
  }
}

using DamagedJournalTest = ImportFixture;

// A real run's journal, changed one way: undo refuses it whole, with the reason, and changes
// nothing.
TEST_F(DamagedJournalTest, AnUndoRefusesADamagedJournalAndChangesNothing) {
  // Each case uses one of three damage forms: an extra entry line, changes merged into the parsed
  // header, or a whole replacement first line.
  struct Damage {
    const char* why;
    const char* line;              // a line added before the end line, or ...
    nlohmann::json headerChanges;  // ... changes to the header, or ...
    const char* header = nullptr;  // ... another first line
  };
  const std::vector<Damage> cases = {
      {"повреждён или подделан (нет поля to)",
       R"({"type":"copy","from":"/x","song":"A","print":""})", nullptr},
      {"повреждён или подделан (неизвестная запись «wipe»)", R"({"type":"wipe"})", nullptr},
      {"Повреждён журнал запуска", nullptr, nullptr, "{not json"},
      {"это не журнал запуска", nullptr, {{"id", "someone else's"}}},
      {"неверное поле kind", nullptr, {{"kind", 3}}},
  };
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.why);
    // Each case starts from a fresh base and a real one-song import, so the damage of one case
    // never carries over to the next.
    fs::remove_all(tmp / "base");
    CreateSongBase(tmp / "base");
    tmp.Write("in/A.MP3", "a");
    WriteEsr(in / "x.esr", {{1, SampleSong("\\A.MP3", "A")}}, 1, 1);
    ASSERT_EQ(ImportFromEsr(base, in, "x.esr", {}, front).imported, 1);
    const std::string id = ListRuns(tmp / "base").at(0).id;
    const fs::path journal = JournalFileOf(RunsFolderOf(tmp / "base"), id);
    const std::string text = ReadAll(journal);
    // The header is the first line, so headEnd is the index just past the first newline.
    const std::size_t headEnd = text.find('\n') + 1;
    // The damage goes before the end line, as a line the run itself wrote.
    const std::size_t end = text.rfind('\n', text.size() - 2) + 1;
    nlohmann::json head = nlohmann::json::parse(text.substr(0, headEnd));
    if (!damage.headerChanges.is_null()) head.update(damage.headerChanges);
    // A replacement first line wins over the parsed header and its changes.
    std::string damaged = damage.header ? damage.header : head.dump();
    // The damaged journal is rebuilt in order: header, the run's own middle lines, the damage line
    // if there is one, then the original end line.
    damaged.append("\n").append(text, headEnd, end - headEnd);
    if (damage.line) damaged.append(damage.line).append("\n");
    damaged.append(text, end);
    WriteBytes(journal, damaged);
    // The snapshot is taken after the damaged journal is written, so the check after the undo sees
    // only what the undo itself changed.
    const auto before = Snapshot(tmp.path());

    try {
      UndoRun(tmp / "base", id, {});
      ADD_FAILURE() << "undone";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(damage.why), std::string::npos) << e.what();
    }
    EXPECT_EQ(Snapshot(tmp.path()), before);
  }
}

}  // namespace
}  // namespace kvx::test
