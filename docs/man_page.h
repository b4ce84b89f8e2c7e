#pragma once
// The manual pages of kvx and of the window, in roff (man macros), UTF-8.

#include <string>
#include <string_view>

#include "command_doc.h"

namespace kvx::docs {

std::string KvxManPage(const CommandDoc& kvx, std::string_view version);
std::string WindowManPage(std::string_view version);

}  // namespace kvx::docs
