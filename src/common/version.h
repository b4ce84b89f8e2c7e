#pragma once
// The version of this build, e.g. "0.1" or "0.1 (git 3f2c1ab-dirty)".

#include <string_view>

namespace kvx {

std::string_view ProgramVersion();

}  // namespace kvx
