#pragma once
// Rows of a Paradox table as an independent reader (Debian's pxlib) sees them, for checks after
// the engine wrote a table. Alpha values come as stored bytes; numbers as text; NULL as "NULL".

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kvx::test {

struct PxlibTable {
  bool ok = false;
  std::string error;
  std::vector<std::string> columns;
  std::vector<std::map<std::string, std::string>> rows;
};

PxlibTable ReadWithPxlib(const std::filesystem::path& file);

}  // namespace kvx::test
