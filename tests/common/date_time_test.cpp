/*
 * Tests the date-time helpers, where a date-time is a double counting days from 1899-12-30, with
 * the time of day as the fraction: 0 decodes to that date, and 0.5 is 43200 seconds. Moving
 * between seconds and this form truncates to whole milliseconds. NaN and negative input become 0,
 * and infinities pass through. A sweep over 400001 millisecond values checks that the table form
 * never loses a millisecond, and calendar encoding is checked both ways.
 */
#include "common/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kvx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// One day holds 86400000 ms, so one millisecond is this fraction of a day.
constexpr double kMs = 1.0 / 86400000.0;  // one millisecond as a date-time

TEST(DateTime, TimeToSeconds) {
  struct Case {
    double in, out;
  } cases[] = {{0.5, 43200}, {0, 0}, {1.25, 108000}, {-0.1, 0}, {kNaN, 0}, {-kInf, 0}};
  // Negative times, NaN and -infinity all give 0 seconds instead of a negative or NaN result.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TimeToSeconds(c.in), c.out) << c.in;
}

TEST(DateTime, SecondsToTimeCutsMilliseconds) {
  struct Case {
    double in, out;
  } cases[] = {
      {90061.5, 1 + 3661500 * kMs},  // one day and 01:01:01.500
      {1.001, 1001 * kMs},           // a whole millisecond that binary cannot hold exactly
      {10.585, 10585 * kMs},
      {1.9999, 1999 * kMs},
      {0.0004, 0},
      {86400, 1},
      {0, 0},
      {-5, 0},
      {kNaN, 0},
  };
  // Values are cut to the millisecond, never rounded: 1.9999 s becomes 1999 ms and 0.0004 s
  // becomes 0.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(SecondsToTime(c.in), c.out) << c.in;
  EXPECT_EQ(SecondsToTime(kInf), kInf);
  // At 1e300 seconds no fraction of a day is left to cut, so the result is the plain whole day
  // count.
  EXPECT_DOUBLE_EQ(SecondsToTime(1e300), std::trunc(1e300 / 86400));
}

// A value that binary storage holds just below a whole millisecond, such as 10.585, still counts
// as 10585. A true fraction, such as 12.4999 or 0.9999999, is cut down to 12499 and 999.
TEST(DateTime, WholeMillisecondsCutsOnlyTrueFractions) {
  struct Case {
    double seconds, ms;
  } cases[] = {
      {10.585, 10585},   {1.905, 1905}, {281.057, 281057},
      {0.001, 1},        {1.001, 1001}, {86399.999, 86399999},
      {12.4999, 12499},  {0.0004, 0},   {0.9999999, 999},
      {-10.585, -10585}, {0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeMilliseconds(c.seconds), c.ms) << c.seconds;
  // Unlike TimeToSeconds, NaN is passed on rather than turned into 0.
  EXPECT_TRUE(std::isnan(WholeMilliseconds(kNaN)));
  EXPECT_EQ(WholeMilliseconds(kInf), kInf);
}

// Every time of a whole number of milliseconds, as the mix string, the table and the demo base
// form it, keeps its milliseconds through every trip, and a table value comes back bit for bit.
TEST(DateTime, WholeMillisecondsSurviveEveryTrip) {
  // Covers every millisecond from 0 to 400 s, once as a plain division and once as 150 whole
  // seconds plus the fraction: ms = 1234 gives 1.234 and 150.234.
  for (std::int64_t ms = 0; ms <= 400000; ++ms) {
    const double fromMix = static_cast<double>(ms) / 1000;
    const double fromSum = 150 + static_cast<double>(ms % 1000) / 1000;  // whole s + fraction
    const double table = SecondsToTime(fromMix);
    const auto whole = static_cast<double>(ms);
    ASSERT_EQ(WholeMilliseconds(fromMix), whole);
    ASSERT_EQ(WholeMilliseconds(TimeToSeconds(table)), whole);
    // Converting a table value to seconds and back must reproduce the same double exactly, not
    // just the same millisecond.
    ASSERT_EQ(SecondsToTime(TimeToSeconds(table)), table) << ms;
    ASSERT_EQ(WholeMilliseconds(fromSum), static_cast<double>(150000 + ms % 1000)) << ms;
  }
}

TEST(DateTime, SecondsSurviveTheTableWithinOneMillisecond) {
  // Because SecondsToTime truncates, the trip may lose up to one millisecond but must never gain:
  // 3599.999 comes back in (3599.998, 3599.999].
  for (double s : {0.0, 0.001, 1.5, 185.25, 3599.999, 86399.999, 1234567.891}) {
    double back = TimeToSeconds(SecondsToTime(s));
    EXPECT_LE(back, s + 1e-9) << s;
    EXPECT_GT(back, s - 0.001 - 1e-9) << s;
  }
}

TEST(DateTime, EncodesAndDecodesCalendarDates) {
  struct Case {
    DateTimeParts parts;
    double value;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2},
      {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
      {{2024, 2, 29, 23, 59, 59, 999}, 45351 + 86399999 * kMs},
      {{1970, 1, 1, 6, 30, 15, 250}, 25569 + 23415250 * kMs},
  };
  for (const auto& c : cases) {
    const auto& p = c.parts;
    double v = EncodeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond);
    EXPECT_DOUBLE_EQ(v, c.value) << p.year << '-' << p.month << '-' << p.day;
    auto d = DecodeDateTime(v);
    // Comparing all seven parts as one array shows every differing part in a single failure
    // message.
    EXPECT_EQ((std::array{d.year, d.month, d.day, d.hour, d.minute, d.second, d.millisecond}),
              (std::array{p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond}));
  }
}

TEST(DateTime, DecodesValuesWithoutADateAsTheEpoch) {
  // NaN, infinities and values of ±1e18 days have no calendar date and decode to the 1899-12-30
  // epoch at hour 0.
  for (double v : {kNaN, kInf, -kInf, 1e18, -1e18}) {
    auto d = DecodeDateTime(v);
    EXPECT_EQ((std::array{d.year, d.month, d.day, d.hour}), (std::array{1899, 12, 30, 0})) << v;
  }
}

TEST(DateTime, TodayIsAWholeDay) {
  double today = TodayDate();
  // Today's value must be a whole number, with no time of day, and must lie after 2020-01-01.
  EXPECT_EQ(today, std::floor(today));
  EXPECT_GT(today, EncodeDateTime(2020, 1, 1));
}

}  // namespace
}  // namespace kvx
