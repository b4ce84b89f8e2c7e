#include "common/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/platform.h"

namespace kvx {
namespace {
// Days from 30 December 1899 to 1 January 1970.
constexpr long kUnixEpochDays = 25569;

long daysFromCivil(int y, int m, int d) {
  using namespace std::chrono;
  return static_cast<long>(
             sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}
                 .time_since_epoch()
                 .count()) +
         kUnixEpochDays;
}
}  // namespace

double TimeToSeconds(double dateTime) {
  if (!(dateTime >= 0)) return 0;
  return dateTime * 86400;
}

double WholeMilliseconds(double seconds) {
  // Far above the error of a few conversions, far below any fraction a time is given with.
  constexpr double kSlack = 64 * std::numeric_limits<double>::epsilon();
  double product = seconds * 1000;
  double whole = std::trunc(product);
  double next = product < 0 ? whole - 1 : whole + 1;
  return std::abs(next - product) <= std::abs(product) * kSlack ? next : whole;
}

double SecondsToTime(double seconds) {
  constexpr double kMsPerDay = 86400000;
  if (!(seconds >= 0)) seconds = 0;
  double ms = WholeMilliseconds(seconds);
  double days = std::trunc(ms / kMsPerDay);
  double rest = ms - days * kMsPerDay;
  if (!(rest >= 0 && rest < kMsPerDay)) rest = 0;  // beyond double's precision (or infinite)
  return days + rest / kMsPerDay;
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond) {
  double date = static_cast<double>(daysFromCivil(year, month, day));
  double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
  return date + time;  // dates before 1899 are not used by the system
}

DateTimeParts DecodeDateTime(double dateTime) {
  using namespace std::chrono;
  // Outside 1 January 0001 to 31 December 9999 (or not a number) there is no date to give.
  if (!(dateTime >= -693593.0 && dateTime < 2958466.0)) dateTime = 0;
  double days = std::floor(dateTime);
  long ms = std::lround((dateTime - days) * 86400000.0);
  if (ms >= 86400000) {
    days += 1;
    ms -= 86400000;
  }
  year_month_day ymd{sys_days{std::chrono::days{static_cast<long>(days) - kUnixEpochDays}}};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(ms / 3600000),
          static_cast<int>(ms / 60000 % 60),
          static_cast<int>(ms / 1000 % 60),
          static_cast<int>(ms % 1000)};
}

double TodayDate() {
  const std::tm local = platform::LocalTime(std::time(nullptr)).value_or(std::tm{});
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace kvx
