/*
 * Turns the command tree that the command-line parser describes, plus the window's fixed option
 * and help texts, into roff man pages. Every piece of program text goes through Roff before it
 * reaches the page, so hyphens, backslashes and leading dots print as text and are not read as
 * roff commands. KvxManPage builds the page in this order: a header, then the top-level options,
 * then one subsection per command from AllCommands, then the exit codes. WindowManPage follows the
 * same header and options layout, using the window's own tables.
 */
#include "man_page.h"

#include <sstream>

#include "command_line.h"
#include "exit_codes.h"

namespace kvx::docs {
namespace {

// Text made safe for roff: backslashes and hyphens escaped, no line taken for a request.
std::string Roff(std::string_view text) {
  // Builds the output one character at a time. lineStart tracks whether the next character begins
  // an output line.
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // A line that begins with '.' or '\'' would be read by roff as a request. The zero-width \& in
    // front keeps it as text, so ".x" becomes "\&.x".
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    // \e prints a literal backslash. \- prints a real minus, so option names like "--by" show
    // correctly and can be searched for.
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    lineStart = c == '\n';
  }
  return out;
}

std::string Header(std::string_view name, std::string_view version, std::string_view summary) {
  std::string upper;
  // Only ASCII a–z are uppercased (subtracting 32 gives 'A'–'Z'), so "kvx" becomes "KVX". Other
  // bytes, including UTF-8 sequences, pass through unchanged.
  for (char c : name) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  std::string out = ".\\\" -*- coding: UTF-8 -*-\n";
  out += ".\\\" Made by the build from the program's own help texts; edits are lost.\n";
  // The .TH fields are, in order: the page name, section 1, an empty date, the source (built from
  // the version) and the manual title.
  out += ".TH " + upper + " 1 \"\" \"kvexchange " + Roff(version) + "\" \"Команды пользователя\"\n";
  out += ".SH ИМЯ\n" + Roff(name) + " \\- " + Roff(summary) + "\n";
  return out;
}

void Example(std::ostream& out, std::string_view commandLine) {
  out << ".PP\nПример:\n.PP\n.RS\n.nf\n" << Roff(commandLine) << "\n.fi\n.RE\n";
}

// Returns true if any of the option's names is --help, --help-all or --version. Synopses leave
// such options out. The option lists print them only for the top-level command.
bool IsHelp(const OptionDoc& o) {
  for (const std::string& name : o.names)
    if (name == "--help" || name == "--help-all" || name == "--version") return true;
  return false;
}

std::string Joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  // The separator is added only before the second part and later ones, so {"-b","--by"} joined
  // with ", " gives "-b, --by".
  for (const std::string& p : parts) out += (out.empty() ? "" : std::string(between)) + p;
  return out;
}

// "--by TEXT" in bold and italics.
std::string OptionTag(const OptionDoc& o) {
  // A positional argument is shown by its first name in italics. A trailing " ..." is added when
  // it can repeat.
  if (o.positional) return ".I " + Roff(o.names.front()) + (o.repeats ? " ..." : "");
  std::string tag = ".B " + Roff(Joined(o.names, ", "));
  // .BI alternates bold and italic. The quoted names end with a space, so the bold names are
  // separated from the italic value. For example, names {"-b","--by"} with value TEXT give .BI
  // "\-b, \-\-by " TEXT.
  if (!o.value.empty()) tag = ".BI \"" + Roff(Joined(o.names, ", ")) + " \" " + Roff(o.value);
  return tag;
}

std::string Synopsis(const CommandDoc& c) {
  std::string out = "kvx " + c.PathText();
  for (const OptionDoc& o : c.options) {
    if (IsHelp(o)) continue;
    // An option is shown by its last name, a positional argument by its first. For example, an
    // optional "--by" with value TEXT becomes "[--by TEXT]", and a required one loses the
    // brackets.
    std::string word = o.positional ? o.names.front() : o.names.back();
    if (!o.positional && !o.value.empty()) word += " " + o.value;
    if (o.repeats) word += " ...";
    out += " " + (o.required ? word : "[" + word + "]");
  }
  // A command that only groups subcommands ends its synopsis with the command placeholder instead
  // of listing its subcommands.
  if (!c.subcommands.empty()) out += " КОМАНДА";
  return out;
}

void Options(std::ostream& out, const CommandDoc& c, bool withHelp) {
  for (const OptionDoc& o : c.options) {
    if (IsHelp(o) && !withHelp) continue;
    out << ".TP\n" << OptionTag(o) << '\n' << Roff(o.description);
    // The "required" note is added only to named options. Positional arguments are never marked.
    if (o.required && !o.positional) out << " (обязательный)";
    if (!o.choices.empty()) out << ". Значения: " << Roff(Joined(o.choices, ", "));
    out << '\n';
  }
}

}  // namespace

std::string KvxManPage(const CommandDoc& kvx, std::string_view version) {
  std::ostringstream out;
  std::string summary = kvx.description;
  // rfind(…, 0) only tests the start of the string. It removes a leading "kvx: " (5 characters),
  // so "kvx: tool" becomes "tool".
  if (summary.rfind("kvx: ", 0) == 0) summary.erase(0, 5);
  out << Header("kvx", version, summary);
  out << ".SH ОБЗОР\n.B kvx\n.I КОМАНДА\n[\\fIПАРАМЕТРЫ\\fR]\n.br\n.B kvx \\-\\-help\\-all\n"
      << ".br\n.B kvx \\-\\-version\n";
  out << ".SH ОПИСАНИЕ\n\\fBkvx\\fR \\- " << Roff(summary)
      << " из командной строки: экспорт и импорт, как в окне \\fBkvexchange\\fR(1), и просмотр "
         "песенных таблиц, файлов обмена, тегов и строк микширования. Команды и их параметры "
         "перечислены ниже; \\fBkvx\\fR \\fIКОМАНДА\\fR \\fB\\-\\-help\\fR показывает справку "
         "по команде.\n";
  out << ".SH ПАРАМЕТРЫ\n";
  // Passing true keeps --help, --help-all and --version here. They are dropped from each command's
  // own list.
  Options(out, kvx, true);
  out << ".SH КОМАНДЫ\n";
  for (const CommandDoc* c : AllCommands(kvx)) {
    // The root command has an empty path. Its options were already printed in the parameters
    // section.
    if (c->path.empty()) continue;
    out << ".SS \"" << Roff(Synopsis(*c)) << "\"\n" << Roff(c->description) << ".\n";
    // A command with subcommands gets only a line naming its subcommands, with no options or
    // example. Each subcommand gets its own subsection later in the loop.
    if (!c->subcommands.empty()) {
      std::vector<std::string> names;
      for (const CommandDoc& sub : c->subcommands) names.push_back(sub.path.back());
      out << "Команды: " << Roff(Joined(names, ", ")) << ".\n";
      continue;
    }
    Options(out, *c, false);
    if (!c->example.empty()) Example(out, c->example);
  }
  out << ".SH \"КОДЫ ВЫХОДА\"\n";
  // Each entry of the exit-code table becomes a tagged paragraph: the number in bold, then its
  // text.
  for (const cli::ExitCodeText& e : cli::kExitCodeTexts)
    out << ".TP\n.B " << e.code << '\n' << Roff(e.text) << '\n';
  out << ".SH \"СМОТРИТЕ ТАКЖЕ\"\n.BR kvexchange (1)\n";
  return out.str();
}

std::string WindowManPage(std::string_view version) {
  std::ostringstream out;
  std::string_view summary = app::kWindowSummary;
  // Drops everything up to the first ':' plus the one character after it. So "kvexchange: text"
  // becomes "text".
  summary.remove_prefix(summary.find(':') + 2);
  out << Header("kvexchange", version, summary);
  out << ".SH ОБЗОР\n.B kvexchange\n[\\fIПАРАМЕТРЫ\\fR]\n";
  out << ".SH ОПИСАНИЕ\n" << Roff(app::kWindowDescription) << '\n';
  out << ".SH ПАРАМЕТРЫ\n";
  for (const app::WindowOption& o : app::kWindowOptions) {
    // An option without a value shows only its bold names. Otherwise .BI adds the value in italics
    // after a space.
    if (o.value.empty())
      out << ".TP\n.B " << Roff(o.names) << '\n';
    else
      out << ".TP\n.BI \"" << Roff(o.names) << " \" " << Roff(o.value) << '\n';
    out << Roff(o.description) << '\n';
  }
  out << ".SH ФАЙЛЫ\n" << Roff(app::kWindowSettingsText) << '\n';
  out << ".SH \"СМОТРИТЕ ТАКЖЕ\"\n.BR kvx (1)\n";
  return out.str();
}

}  // namespace kvx::docs
