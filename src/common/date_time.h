#pragma once
// Seconds and date-time values (days since 30 December 1899, the fraction the time of day).

namespace kvx {

// Negative or not-a-number gives 0; else days × 86400.
double TimeToSeconds(double dateTime);
// The time to the millisecond (WholeMilliseconds); negative or not-a-number gives 0.
double SecondsToTime(double seconds);

// The whole milliseconds of a time in seconds, cut toward zero, not rounded: 12.4999 s is 12499.
// A product that floating point has put a few units in the last place short of a whole number is
// that number, so 10.585 s is 10585 and a time survives every trip between seconds, date-times
// and milliseconds unchanged. Not-a-number and infinities pass through.
double WholeMilliseconds(double seconds);

// Today's local date at midnight, as a date-time value.
double TodayDate();
// A local calendar date and time of day as a date-time value, and back.
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int millisecond = 0);
struct DateTimeParts {
  int year, month, day, hour, minute, second, millisecond;
};
// A value outside the years 1 to 9999, or not a number, decodes as 30 December 1899.
DateTimeParts DecodeDateTime(double dateTime);

}  // namespace kvx
