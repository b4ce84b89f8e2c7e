#pragma once
// Each command group of kvx registers its subcommands here.

#include <CLI/CLI.hpp>

namespace kvx::cli {

void RegisterMixCommands(CLI::App& app);
void RegisterEsrCommands(CLI::App& app);
void RegisterTagCommands(CLI::App& app);
void RegisterBaseCommands(CLI::App& app);
void RegisterExportCommands(CLI::App& app);
void RegisterImportCommands(CLI::App& app);
void RegisterFilesCommands(CLI::App& app);
void RegisterVerifyCommands(CLI::App& app);
void RegisterRunsCommands(CLI::App& app);
void RegisterUndoCommands(CLI::App& app);
void RegisterDupesCommands(CLI::App& app);

}  // namespace kvx::cli
