#include "commands.h"

namespace kvx::cli {

void RegisterTagCommands(CLI::App& /*app*/) {}

}  // namespace kvx::cli
