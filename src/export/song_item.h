#pragma once
// One song as the song list and the export list hold it.

#include "common/fixed_text.h"

namespace kvx {

struct TSongItem {
  FixedText<64> Title;   // FName
  FixedText<64> Artist;  // FArtist
  FixedText<160> Path;   // FPath as the table holds it, not upper-cased

  friend bool operator==(const TSongItem&, const TSongItem&) = default;
};

}  // namespace kvx
