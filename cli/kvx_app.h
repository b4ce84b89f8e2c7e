#pragma once
// kvx's whole command tree: every command, option and help text. The program parses with it; the
// manual page and the shell completions are made from it, so they cannot drift apart.

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace kvx::cli {

std::unique_ptr<CLI::App> MakeKvxApp();

// Sets a command's example run, shown at the end of its help.
void SetExample(CLI::App* cmd, std::string_view commandLine);
// The example run of a command, empty when it has none.
std::string ExampleOf(const CLI::App& cmd);

// "kvx 0.1 (git ...)".
std::string VersionText();

}  // namespace kvx::cli
