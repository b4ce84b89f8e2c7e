#include "base/song_table.h"

namespace kvx {

const char* RootFieldName(RootField field) {
  switch (field) {
    case RootField::Category:
      return "FCategory";
    case RootField::Artist:
      return "FArtist";
    case RootField::DateAdd:
      return "FDateAdd";
  }
  return "FCategory";
}

}  // namespace kvx
