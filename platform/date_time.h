#pragma once
// A local calendar date-time to the second, and the few calculations the
// tool needs on it. The zero date-time, 30 December 1899 00:00:00, is the
// origin of the date-time type and stands for "no value".
#include <compare>
#include <cstdint>

namespace quillon {

struct DateTime {
  int year = 1899;
  int month = 12;  // 1..12
  int day = 30;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

inline constexpr DateTime kZeroDateTime{};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// 0 = Sunday ... 6 = Saturday.
int DayOfWeek(int year, int month, int day);
// Days since 1970-01-01 of a civil date (negative before it), and back.
std::int64_t DaysFromCivil(int year, int month, int day);
DateTime CivilFromDays(std::int64_t days);
DateTime AddMinutes(const DateTime& value, std::int64_t minutes);
DateTime AddDays(const DateTime& value, std::int64_t days);

}  // namespace quillon
