/*
 * Calendar arithmetic works by turning a date into a single day count and back. DayOfWeek reads
 * that count modulo 7, and AddDays goes through AddMinutes, which adds on one minute total and
 * splits it again, so month and year ends need no special cases. The conversions do not check that
 * the month or day is in range.
 */
#include "platform/date_time.h"

namespace quillon {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Howard Hinnant's days_from_civil / civil_from_days (proleptic Gregorian).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years run from March here, which puts the leap day last; January 1970 counts as month 10 of
  // 1969.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  // Rounds down for negative years too: y = -1 gives era -1 and yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

DateTime CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  DateTime result;
  result.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  result.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  result.year = static_cast<int>(yoe + era * 400 + (result.month <= 2 ? 1 : 0));
  return result;
}

int DayOfWeek(int year, int month, int day) {
  const std::int64_t days = DaysFromCivil(year, month, day);
  // 1970-01-01 was a Thursday (4).
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

DateTime AddMinutes(const DateTime& value, std::int64_t minutes) {
  std::int64_t total = DaysFromCivil(value.year, value.month, value.day) * 1440 + value.hour * 60 +
                       value.minute + minutes;
  // Plain division would round towards zero; total = -1 must give day -1, leaving in_day = 1439,
  // or 23:59.
  std::int64_t days = total >= 0 ? total / 1440 : (total - 1439) / 1440;
  const std::int64_t in_day = total - days * 1440;
  DateTime result = CivilFromDays(days);
  result.hour = static_cast<int>(in_day / 60);
  result.minute = static_cast<int>(in_day % 60);
  result.second = value.second;
  return result;
}

DateTime AddDays(const DateTime& value, std::int64_t days) {
  return AddMinutes(value, days * 1440);
}

}  // namespace quillon
