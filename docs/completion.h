#pragma once
// Tab completion of kvx's commands, options and option values for bash and zsh. Paths are left to
// the shell's own file completion.

#include <string>

#include "command_doc.h"

namespace kvx::docs {

std::string BashCompletion(const CommandDoc& kvx);
std::string ZshCompletion(const CommandDoc& kvx);

}  // namespace kvx::docs
