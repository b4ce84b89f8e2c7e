#include "commands.h"

namespace kvx::cli {

void RegisterBaseCommands(CLI::App& /*app*/) {}

}  // namespace kvx::cli
