/*
 * Keeps one reading of the system's time-zone record, fetched through a replaceable reader, and
 * derives offsets, names and dates from it. The constructor and CurrentRange call Refresh, which
 * replaces the reading; the const methods use the stored one, so they agree with each other but
 * can go stale until the next refresh. After a failed reading the biases are 0, the zone's dates
 * are kZeroDateTime, and its names and the offset text are empty. TimeLocal asks only the clock.
 */
#include "util/ctime_zone.h"

#include <cstdio>

namespace quillon {
namespace {

constexpr std::int32_t kStandard = 1;
constexpr std::int32_t kDaylight = 2;
constexpr std::int32_t kFailed = -1;

// The text before the first NUL; a field without NUL, trimmed of spaces.
std::wstring NameFromField(const std::array<wchar_t, 32>& field) {
  std::wstring name(field.begin(), field.end());
  const auto nul = name.find(L'\0');
  if (nul != std::wstring::npos) return name.substr(0, nul);
  const auto first = name.find_first_not_of(L' ');
  if (first == std::wstring::npos) return {};
  const auto last = name.find_last_not_of(L' ');
  return name.substr(first, last - first + 1);
}

}  // namespace

CTimeZone::CTimeZone() : CTimeZone(&platform::ReadTimeZone, platform::SystemClock()) {}

// Only the clock's address is kept, so the clock must outlive this object.
CTimeZone::CTimeZone(Reader reader, const platform::Clock& clock)
    : reader_(std::move(reader)), clock_(&clock) {
  Refresh();
}

void CTimeZone::Refresh() {
  // The record is cleared before each reading; a failed reading keeps
  // whatever the system left in it.
  reading_ = reader_();
  // A later successful reading keeps the error code of the last failure.
  if (reading_.range == kFailed) last_error_ = reading_.error;
}

// Minutes to add to local time to reach UTC, including the part for the season in force: bias 300
// with daylight bias -60 gives 240 in summer.
std::int32_t CTimeZone::Bias() const {
  const auto& record = reading_.record;
  switch (reading_.range) {
    case 0:
      return record.bias;
    case kStandard:
      return record.bias + record.standard_bias;
    case kDaylight:
      return record.bias + record.daylight_bias;
    default:
      return 0;
  }
}

std::int32_t CTimeZone::BiasDaylight() const {
  return reading_.range == kFailed ? 0 : reading_.record.daylight_bias;
}
std::int32_t CTimeZone::BiasStandard() const {
  return reading_.range == kFailed ? 0 : reading_.record.standard_bias;
}
std::int32_t CTimeZone::BiasUtc() const {
  return reading_.range == kFailed ? 0 : reading_.record.bias;
}

// Reads the zone again, so a CurrentRangeName or Bias called next describes this same reading.
std::int32_t CTimeZone::CurrentRange() {
  Refresh();
  return reading_.range;
}

std::wstring CTimeZone::CurrentRangeName() const {
  switch (reading_.range) {
    case 0:
      return L"The system cannot determine the current time zone.";
    case kStandard:
      return L"Standard Time";
    case kDaylight:
      return L"Daylight Savings Time";
    case kFailed:
      return L"System Error (" + std::to_wstring(last_error_) + L").";
    default:
      return {};
  }
}

DateTime CTimeZone::TransitionDate(const platform::SystemTimeRule& rule) const {
  if (reading_.range == kFailed) return kZeroDateTime;
  if (rule.month < 1 || rule.month > 12) return kZeroDateTime;
  // A rule with a year names one exact date; year 0 marks a yearly rule, resolved below for the
  // clock's current year.
  if (rule.year != 0) {
    if (rule.day < 1 || rule.day > DaysInMonth(rule.year, rule.month)) return kZeroDateTime;
    return DateTime{rule.year, rule.month, rule.day, rule.hour, rule.minute, rule.second};
  }
  // In a yearly rule day counts weekdays: 1 to 4 are the first to fourth, 5 is the last, even in a
  // month with only four.
  if (rule.day < 1 || rule.day > 5 || rule.day_of_week > 6) return kZeroDateTime;
  const int year = clock_->Local().year;
  const int last_day = DaysInMonth(year, rule.month);
  int found = 0;
  if (rule.day == 5) {
    for (int day = last_day; day >= 1 && found == 0; --day) {
      if (DayOfWeek(year, rule.month, day) == rule.day_of_week) found = day;
    }
  } else {
    int count = 0;
    // If the 1st is the wanted weekday, a day of 2 finds the 8th.
    for (int day = 1; day <= last_day && found == 0; ++day) {
      if (DayOfWeek(year, rule.month, day) == rule.day_of_week && ++count == rule.day) found = day;
    }
  }
  return DateTime{year, rule.month, found, rule.hour, rule.minute, rule.second};
}

DateTime CTimeZone::DateDaylight() const { return TransitionDate(reading_.record.daylight_date); }
DateTime CTimeZone::DateStandard() const { return TransitionDate(reading_.record.standard_date); }

DateTime CTimeZone::TimeLocal() const { return clock_->Local(); }

DateTime CTimeZone::TimeUtc() const {
  if (reading_.range == kFailed) return kZeroDateTime;
  return AddMinutes(TimeLocal(), Bias());
}

std::wstring CTimeZone::NameDaylight() const {
  return reading_.range == kFailed ? std::wstring() : NameFromField(reading_.record.daylight_name);
}
std::wstring CTimeZone::NameStandard() const {
  return reading_.range == kFailed ? std::wstring() : NameFromField(reading_.record.standard_name);
}

std::wstring CTimeZone::Offset() const {
  if (reading_.range == kFailed) return {};
  std::int64_t bias = Bias();
  wchar_t sign = L'-';
  // The printed sign is the reverse of the bias: 300 gives -0500, -330 gives +0530. Negating first
  // keeps a second minus out of the hours and minutes.
  if (bias <= 0) {
    sign = L'+';
    bias = -bias;
  }
  wchar_t text[32];
  std::swprintf(text, 32, L"%lc%02lld%02lld", sign, static_cast<long long>(bias / 60),
                static_cast<long long>(bias % 60));
  return text;
}

}  // namespace quillon
