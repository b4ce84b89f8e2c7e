#pragma once
// kvx's command tree as plain data, read from the same CLI11 tree that the program parses with:
// what the manual page and the shell completions are written from.

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace kvx::docs {

struct OptionDoc {
  std::vector<std::string> names;  // "-h", "--help"; for a positional its name, "DIR"
  std::string value;               // "TEXT", "INT"; empty for a flag
  std::string description;
  std::vector<std::string> choices;  // the values an option accepts, when it names them
  bool positional = false;
  bool required = false;
  bool repeats = false;  // takes any number of values
};

struct CommandDoc {
  std::vector<std::string> path;  // {"base", "create"}; empty for kvx itself
  std::string description;
  std::vector<OptionDoc> options;  // positionals first, then the options
  std::vector<CommandDoc> subcommands;
  std::string example;  // one run of the command

  std::string PathText() const;  // "base create"
};

CommandDoc DescribeCommand(const CLI::App& app);

// Every command of the tree, each before its subcommands.
std::vector<const CommandDoc*> AllCommands(const CommandDoc& root);

}  // namespace kvx::docs
