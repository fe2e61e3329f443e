// The host derives the Windows record from the C library's zone: the
// standard and daylight offsets, the names, and this year's two transitions
// written as recurring rules (month, weekday, occurrence, local wall time).
#include "platform/time_zone.h"

#include <ctime>
#include <optional>
#include <string>

#include "platform/date_time.h"

namespace quillon::platform {
namespace {

struct Moment {
  long offset;  // seconds east of UTC
  bool dst;
};

Moment At(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_gmtoff, tm.tm_isdst > 0};
}

// The first second at which the zone's state differs from its state at lo.
std::time_t FindChange(std::time_t lo, std::time_t hi) {
  const Moment start = At(lo);
  while (hi - lo > 1) {
    const std::time_t mid = lo + (hi - lo) / 2;
    const Moment m = At(mid);
    if (m.offset == start.offset && m.dst == start.dst) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return hi;
}

// The transition as Windows writes it: the local wall time just before the
// change, as the n-th (5 = last) weekday of its month.
SystemTimeRule RuleFor(std::time_t change, long offset_before) {
  const std::int64_t local = static_cast<std::int64_t>(change) + offset_before;
  const std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  const std::int64_t in_day = local - days * 86400;
  const DateTime date = CivilFromDays(days);
  SystemTimeRule rule;
  rule.month = static_cast<std::uint16_t>(date.month);
  rule.day_of_week = static_cast<std::uint16_t>(DayOfWeek(date.year, date.month, date.day));
  const bool last = date.day + 7 > DaysInMonth(date.year, date.month);
  rule.day = static_cast<std::uint16_t>(last ? 5 : (date.day - 1) / 7 + 1);
  rule.hour = static_cast<std::uint16_t>(in_day / 3600);
  rule.minute = static_cast<std::uint16_t>(in_day / 60 % 60);
  rule.second = static_cast<std::uint16_t>(in_day % 60);
  return rule;
}

void CopyName(std::array<wchar_t, 32>& field, const char* name) {
  field.fill(L'\0');
  for (std::size_t i = 0; name != nullptr && name[i] != '\0' && i + 1 < field.size(); ++i) {
    field[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
  }
}

}  // namespace

TimeZoneReading ReadTimeZone() {
  ::tzset();
  TimeZoneReading reading;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) {
    reading.error = 1;
    return reading;
  }
  const int year = local.tm_year + 1900;
  const std::time_t year_start =
      static_cast<std::time_t>(DaysFromCivil(year, 1, 1) * 86400 - 14 * 3600);
  const std::time_t year_end =
      static_cast<std::time_t>(DaysFromCivil(year + 1, 1, 1) * 86400 + 14 * 3600);

  std::optional<long> standard_offset;
  std::optional<long> daylight_offset;
  std::optional<std::time_t> to_daylight;
  std::optional<std::time_t> to_standard;
  Moment previous = At(year_start);
  for (std::time_t t = year_start; t <= year_end; t += 3600) {
    const Moment m = At(t);
    (m.dst ? daylight_offset : standard_offset) = m.offset;
    if (t != year_start && (m.dst != previous.dst)) {
      const std::time_t change = FindChange(t - 3600, t);
      (m.dst ? to_daylight : to_standard) = change;
    }
    previous = m;
  }

  TimeZoneRecord& record = reading.record;
  const long standard = standard_offset.value_or(local.tm_gmtoff);
  record.bias = static_cast<std::int32_t>(-standard / 60);
  CopyName(record.standard_name, tzname[0]);
  CopyName(record.daylight_name, tzname[1]);
  record.standard_bias = 0;
  if (daylight_offset && to_daylight && to_standard) {
    record.daylight_bias = static_cast<std::int32_t>(-(*daylight_offset - standard) / 60);
    record.daylight_date = RuleFor(*to_daylight, standard);
    record.standard_date = RuleFor(*to_standard, *daylight_offset);
    reading.range = local.tm_isdst > 0 ? 2 : 1;
  } else {
    // Windows reports a daylight bias of -60 for zones without daylight saving.
    record.daylight_bias = -60;
    reading.range = 0;
  }
  return reading;
}

}  // namespace quillon::platform
