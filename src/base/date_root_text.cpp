/*
 * Turns a date-time number into the short date text shown as a song-browser root. Values inside
 * the supported range are split into parts and printed as day, month and year. The time is added
 * only when any part of the time of day is non-zero.
 */
#include "base/date_root_text.h"

#include <charconv>
#include <cstdio>

#include "common/date_time.h"

namespace kvx {
namespace {
// 1 January of the year 1 and 1 January of the year 10000 as date-time values.
constexpr double kFirstDate = -693593;
constexpr double kPastLastDate = 2958466;
}  // namespace

std::string DateRootText(double dateTime) {
  char text[40];
  // Written as a negated range test, so NaN also takes the number branch, because every comparison
  // with NaN is false.
  if (!(dateTime >= kFirstDate && dateTime < kPastLastDate)) {
    auto [end, ec] = std::to_chars(text, text + sizeof text, dateTime);
    // If to_chars fails, the text is empty.
    return std::string(text, ec == std::errc() ? end : text);
  }
  DateTimeParts p = DecodeDateTime(dateTime);
  // Milliseconds count in this test, but only whole seconds are printed. A time of only 0.5 s
  // therefore still shows " 00:00:00".
  if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0)
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", p.day, p.month, p.year);
  else
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year,
                  p.hour, p.minute, p.second);
  return text;
}

}  // namespace kvx
