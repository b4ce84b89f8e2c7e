#pragma once
// Adding the chosen songs of the song list to the export list, as the window's button does it.

#include <vector>

#include "export/export_list.h"
#include "export/song_item.h"
#include "run/run_front_end.h"

namespace kvx {

// Inserts the songs in order (a song already listed is passed over but counted). After song k of
// n sets the front end's gauge to Trunc(k * 100 / n). After every tenth song lets the front end
// breathe through Delay;
// it sleeps its 10 ms only when 100 ms have passed since it last slept, so that 100,000 songs
// are not held up by a thousand seconds of sleep.
void AddSongsToList(ExportList& list, const std::vector<TSongItem>& songs, RunFrontEnd& front);

}  // namespace kvx
