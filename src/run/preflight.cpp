/*
 * Checks that a run may write in its folders and has room for its bytes, always measuring at the
 * nearest existing folder. It also formats byte counts with a decimal comma for the messages.
 */
#include "run/preflight.h"

#include <cstdio>

namespace kvx {

fs::path NearestFolder(const fs::path& dir, FileOps& ops) {
  fs::path at = dir.lexically_normal();
  while (!at.empty() && !ops.IsFolder(at)) {
    fs::path up = at.parent_path();
    // A root is its own parent, so the loop stops there instead of looping forever.
    if (up == at) break;
    at = up;
  }
  // A relative path that climbed to nothing falls back to the current folder.
  return at.empty() ? fs::path(".") : at;
}

std::string CheckPreflight(Preflight& preflight, FileOps& ops) {
  for (const fs::path& dir : preflight.written)
    if (!ops.CanWriteIn(NearestFolder(dir, ops)))
      return "Нет права записи в папку " + dir.string() + ". Ничего не записано.";
  if (preflight.bytesToCopy == 0) return {};
  preflight.freeBytes = ops.FreeSpace(NearestFolder(preflight.destination, ops));
  // An unknown free space does not stop the run.
  if (preflight.freeBytes && *preflight.freeBytes < preflight.bytesToCopy)
    return "Недостаточно места в папке " + preflight.destination.string() + ": нужно " +
           SizeText(preflight.bytesToCopy) + ", свободно " + SizeText(*preflight.freeBytes) +
           ". Ничего не записано.";
  return {};
}

std::string SizeText(std::uintmax_t bytes) {
  static const char* const kUnits[] = {"КБ", "МБ", "ГБ", "ТБ"};
  if (bytes < 1024) return std::to_string(bytes) + " байт";
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // Example: 5242880 bytes is 5120 KB, then 5.0 MB, shown as "5,0 МБ"; terabytes are the largest
  // unit.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string out(text);
  if (auto dot = out.find('.'); dot != std::string::npos) out[dot] = ',';
  return out + " " + kUnits[unit];
}

}  // namespace kvx
