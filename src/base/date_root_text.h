#pragma once
// How a FDateAdd value is shown as a root of the song browser.

#include <string>

namespace kvx {

// "dd.mm.yyyy" when the time of day is 0, else "dd.mm.yyyy hh:mm:ss"; a value that is no date
// of the years 1 to 9999 is shown as its number.
std::string DateRootText(double dateTime);

}  // namespace kvx
