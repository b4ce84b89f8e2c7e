#include "commands.h"

namespace kvx::cli {

void RegisterEsrCommands(CLI::App& /*app*/) {}

}  // namespace kvx::cli
