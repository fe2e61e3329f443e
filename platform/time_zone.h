#pragma once
// The operating system's time-zone record, as GetTimeZoneInformation fills it.
#include <array>
#include <cstdint>

namespace quillon::platform {

struct SystemTimeRule {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day_of_week = 0;  // 0 = Sunday
  std::uint16_t day = 0;          // with year 0: occurrence 1..5, 5 = last
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
};

struct TimeZoneRecord {
  std::int32_t bias = 0;  // UTC = local time + bias, in minutes
  std::array<wchar_t, 32> standard_name{};
  SystemTimeRule standard_date;
  std::int32_t standard_bias = 0;
  std::array<wchar_t, 32> daylight_name{};
  SystemTimeRule daylight_date;
  std::int32_t daylight_bias = 0;
};

// range: 0 no daylight-saving rule, 1 standard time, 2 daylight time, -1 failed.
struct TimeZoneReading {
  std::int32_t range = -1;
  TimeZoneRecord record;
  std::uint32_t error = 0;  // the system's error code when range is -1
};

TimeZoneReading ReadTimeZone();

}  // namespace quillon::platform
