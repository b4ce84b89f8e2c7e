#pragma once
// A song for the terminal: one "Field: value" line per field of TSongData, texts in UTF-8, the
// date added also as the song list shows it.

#include <iosfwd>
#include <string>

#include "base/song_data.h"

namespace kvx::cli {

void PrintSong(std::ostream& out, const TSongData& song, const std::string& indent = "");
// The shortest decimal text that reads back as the same number (215.3, 0.012, 100).
std::string NumberText(double value);

}  // namespace kvx::cli
