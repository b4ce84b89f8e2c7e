/*
 * Writes bash and zsh completion scripts from a CommandDoc tree. Each script starts with generated
 * shell functions keyed on the command path typed so far: one lists subcommands, one lists
 * options, one tells whether an option takes a value and one lists an option's choices. A fixed
 * _kvx function follows that walks the typed words with them. Both parts rely on the same keys: a
 * command's PathText, and for options that path, a bar and the option's name. Every text put into
 * a script goes through Quoted.
 */
#include "completion.h"

#include <functional>
#include <sstream>

namespace kvx::docs {
namespace {

// Single-quoted for either shell.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  // Each single quote closes the quoting, adds an escaped quote and reopens it: it's gives
  // 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Words(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// One case arm per command, its key the command's path: "base create".
void CaseFunction(std::ostream& out, const std::string& name, const CommandDoc& kvx,
                  const std::function<std::string(const CommandDoc&)>& body) {
  // A command whose body is empty gets no arm, so the function prints nothing for it; the root's
  // arm is keyed by the empty path ''.
  out << name << "() {\n  case \"$1\" in\n";
  for (const CommandDoc* c : AllCommands(kvx)) {
    const std::string arm = body(*c);
    if (!arm.empty()) out << "    " << Quoted(c->PathText()) << ") " << arm << " ;;\n";
  }
  out << "  esac\n}\n";
}

// Arms keyed by command path and option name: "export|--copy".
void OptionCaseFunction(std::ostream& out, const std::string& name, const CommandDoc& kvx,
                        const std::function<std::string(const OptionDoc&)>& body,
                        const std::string& otherwise) {
  // The two arguments are joined by a bar: the root's --help matches '|--help', export's --copy
  // matches 'export|--copy'.
  out << name << "() {\n  case \"$1|$2\" in\n";
  for (const CommandDoc* c : AllCommands(kvx))
    for (const OptionDoc& o : c->options) {
      if (o.positional) continue;
      const std::string arm = body(o);
      if (arm.empty()) continue;
      // One arm per spelling, so -h and --help both match.
      for (const std::string& n : o.names)
        out << "    " << Quoted(c->PathText() + "|" + n) << ") " << arm << " ;;\n";
    }
  // The default arm covers positionals, options the body gave no arm and any unknown word.
  out << "    *) " << otherwise << " ;;\n  esac\n}\n";
}

// _kvx_takes_value COMMAND OPTION: whether the option is followed by a value (both shells).
void TakesValueFunction(std::ostream& out, const CommandDoc& kvx) {
  OptionCaseFunction(
      out, "_kvx_takes_value", kvx,
      [](const OptionDoc& o) { return o.value.empty() ? std::string() : "return 0"; }, "return 1");
}

std::vector<std::string> SubcommandNames(const CommandDoc& c) {
  std::vector<std::string> names;
  for (const CommandDoc& sub : c.subcommands) names.push_back(sub.path.back());
  return names;
}

std::vector<std::string> OptionNames(const CommandDoc& c) {
  std::vector<std::string> names;
  for (const OptionDoc& o : c.options)
    if (!o.positional) names.insert(names.end(), o.names.begin(), o.names.end());
  return names;
}

// "name:description" for zsh's _describe, a colon in the name escaped.
std::string Described(const std::string& name, const std::string& description) {
  std::string out;
  // _describe splits an entry at its first unescaped colon, so a colon in the name would cut it
  // short.
  for (char c : name) out += c == ':' ? std::string("\\:") : std::string(1, c);
  return Quoted(out + ":" + description);
}

}  // namespace

std::string BashCompletion(const CommandDoc& kvx) {
  std::ostringstream out;
  out << "# bash completion for kvx. Made by the build from kvx's own help texts; edits are "
         "lost.\n\n";
  // For bash each function echoes space-separated words, which compgen -W takes as its list.
  CaseFunction(out, "_kvx_commands", kvx, [](const CommandDoc& c) {
    const auto names = SubcommandNames(c);
    return names.empty() ? std::string() : "echo " + Quoted(Words(names));
  });
  CaseFunction(out, "_kvx_options", kvx, [](const CommandDoc& c) {
    const auto names = OptionNames(c);
    return names.empty() ? std::string() : "echo " + Quoted(Words(names));
  });
  TakesValueFunction(out, kvx);
  // ":" does nothing, so an option without choices gives an empty list and bash's own file
  // completion (-o default) takes over.
  OptionCaseFunction(
      out, "_kvx_choices", kvx,
      [](const OptionDoc& o) {
        return o.choices.empty() ? std::string() : "echo " + Quoted(Words(o.choices));
      },
      ":");
  // Bash makes the = of --copy=fl a word of its own in COMP_WORDS, hence the checks for a lone =.
  // The loop starts at 1 to skip kvx itself, and a word extends the path only when the path so far
  // lists it as a subcommand.
  out << R"sh(
_kvx() {
  local cur=${COMP_WORDS[COMP_CWORD]} cmdpath='' option='' w i
  # The command so far: the words naming subcommands, option values stepped over.
  for ((i = 1; i < COMP_CWORD; i++)); do
    w=${COMP_WORDS[i]}
    if [[ $w == -* ]]; then
      if _kvx_takes_value "$cmdpath" "$w"; then
        ((i + 1 < COMP_CWORD)) && [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))
        ((i++))
      fi
      continue
    fi
    [[ " $(_kvx_commands "$cmdpath") " == *" $w "* ]] && cmdpath=${cmdpath:+$cmdpath }$w
  done
  # The value of an option: "--copy fl" or "--copy=fl".
  if ((COMP_CWORD > 1)); then
    option=${COMP_WORDS[COMP_CWORD - 1]}
    if [[ $option == = ]] && ((COMP_CWORD > 2)); then
      option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == = ]]; then
      option=${COMP_WORDS[COMP_CWORD - 1]}
      cur=''
    fi
  fi
  if [[ $option == -* ]] && _kvx_takes_value "$cmdpath" "$option"; then
    COMPREPLY=($(compgen -W "$(_kvx_choices "$cmdpath" "$option")" -- "$cur"))
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_kvx_options "$cmdpath")" -- "$cur"))
  else
    COMPREPLY=($(compgen -W "$(_kvx_commands "$cmdpath")" -- "$cur"))
  fi
}
# Where nothing is offered (paths, option values without a list) the shell completes file names.
complete -o default -F _kvx kvx
)sh";
  return out.str();
}

std::string ZshCompletion(const CommandDoc& kvx) {
  std::ostringstream out;
  out << "#compdef kvx\n# zsh completion for kvx. Made by the build from kvx's own help texts; "
         "edits are lost.\n\n";
  CaseFunction(out, "_kvx_commands", kvx, [](const CommandDoc& c) {
    // For zsh each function fills the array reply; "reply=(" is 7 characters, so a longer arm
    // already holds an entry and the next one needs a space before it.
    std::string arm = "reply=(";
    for (const CommandDoc& sub : c.subcommands)
      arm += (arm.size() > 7 ? " " : "") + Described(sub.path.back(), sub.description);
    return arm + ")";
  });
  CaseFunction(out, "_kvx_options", kvx, [](const CommandDoc& c) {
    std::string arm = "reply=(";
    for (const OptionDoc& o : c.options)
      if (!o.positional)
        for (const std::string& n : o.names)
          arm += (arm.size() > 7 ? " " : "") + Described(n, o.description);
    return arm + ")";
  });
  TakesValueFunction(out, kvx);
  OptionCaseFunction(
      out, "_kvx_choices", kvx,
      [](const OptionDoc& o) {
        if (o.choices.empty()) return std::string();
        std::string arm = "reply=(";
        // Choices are plain values for compadd, with no description.
        for (const std::string& v : o.choices) arm += (arm.size() > 7 ? " " : "") + Quoted(v);
        return arm + ")";
      },
      "reply=()");
  // zsh's words array starts at 1 with kvx, hence i=2; an option written with = carries its value,
  // so only a bare option steps over the next word. A prefix like --copy=fl is cut with compset -P
  // so only the value is completed. The last lines run _kvx when zsh loads the file as the
  // completion function, and register it with compdef when the file is sourced.
  out << R"zsh(
_kvx() {
  local cmdpath='' w i option entry
  local -a reply
  # The command so far: the words naming subcommands, option values stepped over.
  for ((i = 2; i < CURRENT; i++)); do
    w=${words[i]}
    if [[ $w == -* ]]; then
      [[ $w != *=* ]] && _kvx_takes_value "$cmdpath" "$w" && ((i++))
      continue
    fi
    reply=()
    _kvx_commands "$cmdpath"
    for entry in "${reply[@]}"; do
      [[ ${entry%%:*} == "$w" ]] && cmdpath=${cmdpath:+$cmdpath }$w && break
    done
  done
  option=${words[CURRENT - 1]}
  if [[ $PREFIX == -*=* ]]; then
    option=${PREFIX%%=*}
    compset -P '*='
  elif ((CURRENT <= 2)); then
    option=''
  fi
  if [[ $option == -* ]] && _kvx_takes_value "$cmdpath" "$option"; then
    reply=()
    _kvx_choices "$cmdpath" "$option"
    if (($#reply)); then compadd -a reply; else _files; fi
    return
  fi
  reply=()
  if [[ $PREFIX == -* ]]; then
    _kvx_options "$cmdpath"
    _describe -t options 'параметр' reply
    return
  fi
  _kvx_commands "$cmdpath"
  if (($#reply)); then
    _describe -t commands 'команда' reply
  else
    _files
  fi
}

if [[ $funcstack[1] == _kvx ]]; then
  _kvx "$@"
else
  compdef _kvx kvx
fi
)zsh";
  return out.str();
}

}  // namespace kvx::docs
