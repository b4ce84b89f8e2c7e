#pragma once
// Reading the table's current row into the song record.

#include "base/song_data.h"
#include "base/song_table.h"

namespace kvx {

// Resets `song` and fills it from the current row: texts cut to their capacities, Path upper-cased,
// times converted to seconds (negative ones to 0), DateAdd unchanged. Empty columns give empty
// texts, 0 or false. A missing column throws at its step, leaving the fields read so far set.
void FillDataFile(SongTable& table, TSongData& song);

}  // namespace kvx
