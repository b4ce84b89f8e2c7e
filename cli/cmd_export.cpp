#include "commands.h"

namespace kvx::cli {

void RegisterExportCommands(CLI::App& /*app*/) {}

}  // namespace kvx::cli
