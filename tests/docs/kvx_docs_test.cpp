// kvx's manual page and completions, made from the command tree the program parses with.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "command_doc.h"
#include "completion.h"
#include "kvx_app.h"
#include "man_page.h"
#include "support/run_kvx.h"
#include "support/temp_folder.h"

namespace kvx::docs {
namespace {

// Statics build the command tree and its description once, and every test here reads the same
// description.
const CommandDoc& Kvx() {
  static const auto app = cli::MakeKvxApp();
  static const CommandDoc doc = DescribeCommand(*app);
  return doc;
}

// What roff makes of a text in the page's source.
std::string InRoff(std::string text) {
  // Every '-' is written as roff's "\-" so it prints as a hyphen-minus; the searches below compare
  // against this escaped form.
  std::string out;
  for (char c : text) out += c == '-' ? "\\-" : std::string(1, c);
  return out;
}

TEST(KvxDocs, ManPageHasEveryCommandOptionExampleAndExitCode) {
  const std::string page = KvxManPage(Kvx(), "9.9");
  for (const CommandDoc* c : AllCommands(Kvx())) {
    // The root command has an empty path and no ".SS" section of its own.
    if (c->path.empty()) continue;
    SCOPED_TRACE(c->PathText());
    EXPECT_NE(page.find(".SS \"kvx " + InRoff(c->PathText())), std::string::npos);
    // Commands that only group subcommands are not runnable, so they need no example and carry no
    // options to check.
    if (!c->subcommands.empty()) continue;
    // Each run shows an example of itself.
    EXPECT_NE(c->example.find("kvx " + c->PathText() + " "), std::string::npos) << c->example;
    for (const OptionDoc& o : c->options)
      for (const std::string& name : o.names)
        EXPECT_NE(page.find(InRoff(name)), std::string::npos) << name;
  }
  // Exit codes are listed as ".TP" entries with the code in bold and a Russian description.
  for (const char* line : {".TP\n.B 0\nготово\n", ".TP\n.B 2\nневерные параметры команды\n"})
    EXPECT_NE(page.find(line), std::string::npos) << line;
  // The version string passed in must appear in the ".TH" header.
  EXPECT_NE(page.find(".TH KVX 1 \"\" \"kvexchange 9.9\""), std::string::npos);
  // A backslash of a song path is printed, not taken for an escape.
  EXPECT_NE(page.find("'\\eROCK\\eSONG.MP3'"), std::string::npos);
}

TEST(KvxDocs, OptionsKnowTheirValues) {
  const CommandDoc* exportCmd = nullptr;
  for (const CommandDoc& c : Kvx().subcommands)
    if (c.PathText() == "export") exportCmd = &c;
  ASSERT_NE(exportCmd, nullptr);
  std::vector<std::string> seen;
  for (const OptionDoc& o : exportCmd->options) {
    // Each option is described by its last name, its value placeholder, its choices and a
    // "required" marker, for example "--copy TEXT none flat tree".
    std::string line = o.names.back() + (o.value.empty() ? "" : " " + o.value);
    for (const std::string& v : o.choices) line += " " + v;
    if (o.required) line += " required";
    seen.push_back(line);
  }
  for (const char* want : {"--base TEXT required", "--copy TEXT none flat tree", "--tag-mix",
                           "--path TEXT", "--on-missing TEXT skip stop"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), want), seen.end()) << want;
}

// One completion request, shared by the bash and zsh tests so both shells must offer the same
// words.
struct CompletionCase {
  std::vector<std::string> words;  // the command line, the last word being completed
  std::string offered;             // sorted, space-separated; FILES: left to file completion
};

const CompletionCase kCompletionCases[] = {
    {{"kvx", "ex"}, "export"},
    {{"kvx", ""}, "base dupes esr export files import-esr import-mp3 mix runs tag undo verify"},
    {{"kvx", "base", "so"}, "song songs"},
    {{"kvx", "--"}, "--help --help-all --version"},
    {{"kvx", "export", "--c"}, "--copy"},
    {{"kvx", "export", "--copy", ""}, "flat none tree"},
    {{"kvx", "export", "--copy=t"}, "tree"},
    {{"kvx", "import-esr", "--policy", ""}, "data keep replace"},
    {{"kvx", "export", "--base", "mix", "--on"}, "--on-missing"},
    {{"kvx", "base", "roots", "/b", "--by", "a"}, "artist"},
    {{"kvx", "files", "/media", "--ext", ""}, ".esr .mp3"},
    {{"kvx", "export", "--esr", ""}, "FILES"},
    {{"kvx", "base", "create", "~/N"}, "FILES"},
};

// An empty reply becomes "FILES" because both scripts hand such positions to file completion,
// which offers no word in these tests.
std::string Sorted(const std::string& lines) {
  std::istringstream in(lines);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  std::sort(words.begin(), words.end());
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out.empty() ? "FILES" : out;
}

// Each word is single-quoted, so empty words and "~" reach the shell unchanged.
std::string ShellWords(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += " '" + w + "'";
  return out;
}

// Runs a command through the shell and collects all of its standard output.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(KvxDocs, BashCompletesCommandsOptionsAndValues) {
  test::TempFolder temp;
  const auto script = temp.Write("kvx.bash", BashCompletion(Kvx()));
  for (const CompletionCase& c : kCompletionCases) {
    std::vector<std::string> words = c.words;
    // bash splits "--copy=t" into three words.
    if (const size_t eq = words.back().find('='); eq != std::string::npos) {
      const std::string last = words.back();
      words.back() = last.substr(0, eq);
      words.push_back("=");
      words.push_back(last.substr(eq + 1));
    }
    // The script's path arrives as $0 and the words as the positional arguments, the last word
    // being the one completed, and the replies are printed one per line.
    const std::string command =
        "bash --norc -c 'source \"$0\"; COMP_WORDS=(\"${@}\"); "
        "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kvx; "
        "printf \"%s\\n\" \"${COMPREPLY[@]}\"' " +
        script.string() + ShellWords(words);
    EXPECT_EQ(Sorted(Shell(command)), c.offered) << ShellWords(c.words);
  }
}

TEST(KvxDocs, ZshCompletesCommandsOptionsAndValues) {
  test::TempFolder temp;
  const auto script = temp.Write("_kvx", ZshCompletion(Kvx()));
  // The completion system's functions, standing in: each prints what it would offer.
  const auto stubs = temp.Write("stubs.zsh", R"(
compdef() { : }
compset() { [[ $1 == -P ]] && PREFIX=${PREFIX#*=} }
compadd() { local e; for e in "${(@P)2}"; do [[ $e == $PREFIX* ]] && print -r -- $e; done }
_describe() { local e; for e in "${(@P)4}"; do e=${e%%:*}; [[ $e == $PREFIX* ]] && print -r -- $e; done }
_files() { : }
)");
  for (const CompletionCase& c : kCompletionCases) {
    // After the two files are sourced, "shift 2" leaves only the command words, and CURRENT and
    // PREFIX are set the way zsh's completion sets them.
    const std::string command =
        "zsh -f -c 'source \"$1\"; source \"$2\"; shift 2; "
        "words=(\"$@\"); CURRENT=$#; PREFIX=${words[-1]}; _kvx' zsh " +
        stubs.string() + " " + script.string() + ShellWords(c.words);
    EXPECT_EQ(Sorted(Shell(command)), c.offered) << ShellWords(c.words);
  }
}

TEST(KvxDocs, VersionAndHelpComeFromTheProgram) {
  // Runs the built program itself, so its output comes from the real command tree rather than from
  // the description.
  const test::KvxResult version = test::RunKvx({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, cli::VersionText() + "\n");
  const test::KvxResult help = test::RunKvx({"export", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  // The help text for export must include the same Russian example heading and command that the
  // manual shows.
  EXPECT_NE(help.out.find("Пример:\n  kvx export --base"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace kvx::docs
