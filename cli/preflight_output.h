#pragma once
// The songs the checks before a run found it will skip, for the terminal and for JSON.

#include <iosfwd>
#include <nlohmann/json.hpp>

#include "run/preflight.h"

namespace kvx::cli {

// A count line and one line per song; nothing when there is nothing to list.
void PrintPreflight(const Preflight& check, std::ostream& out);
// {"bytesToCopy", "missing", "clashes", "unsafe"}, each song {"path", "file"}.
nlohmann::json PreflightJson(const Preflight& check);

}  // namespace kvx::cli
