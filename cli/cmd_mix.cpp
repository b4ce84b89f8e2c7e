#include "commands.h"

namespace kvx::cli {

void RegisterMixCommands(CLI::App& /*app*/) {}

}  // namespace kvx::cli
