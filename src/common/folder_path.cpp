/*
 * Adds or drops one trailing kPathSeparator, looking only at the last character.
 */
#include "common/folder_path.h"

namespace kvx {

std::string PathWithSlash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != kPathSeparator) out += kPathSeparator;
  return out;
}

std::string PathWithoutSlash(std::string_view path) {
  std::string out(path);
  // A path that is only the separator becomes empty.
  if (!out.empty() && out.back() == kPathSeparator) out.pop_back();
  return out;
}

}  // namespace kvx
