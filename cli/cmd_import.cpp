#include "commands.h"

namespace kvx::cli {

void RegisterImportCommands(CLI::App& /*app*/) {}

}  // namespace kvx::cli
