/*
 * Takes one snapshot of the system's time zone settings and copies it field by field into the
 * platform-neutral reading, along with the call's result and error code.
 */
#include "platform/time_zone.h"

#include <windows.h>

namespace quillon::platform {
namespace {

// A zero year marks a yearly rule, where wDay counts weeks: month 3, weekday 0, day 5 is March's
// last Sunday.
SystemTimeRule FromSystemTime(const SYSTEMTIME& st) {
  return SystemTimeRule{st.wYear, st.wMonth,  st.wDayOfWeek, st.wDay,
                        st.wHour, st.wMinute, st.wSecond,    st.wMilliseconds};
}

}  // namespace

TimeZoneReading ReadTimeZone() {
  TIME_ZONE_INFORMATION info{};
  TimeZoneReading reading;
  const DWORD result = GetTimeZoneInformation(&info);
  // TIME_ZONE_ID_INVALID, 0xFFFFFFFF, becomes -1 here.
  reading.range = static_cast<std::int32_t>(result);
  // Read at once, before another system call can replace the error.
  if (result == TIME_ZONE_ID_INVALID) reading.error = GetLastError();
  // The record keeps whatever the call left in it, also after a failure.
  TimeZoneRecord& record = reading.record;
  record.bias = info.Bias;
  for (std::size_t i = 0; i < 32; ++i) {
    record.standard_name[i] = info.StandardName[i];
    record.daylight_name[i] = info.DaylightName[i];
  }
  record.standard_date = FromSystemTime(info.StandardDate);
  record.standard_bias = info.StandardBias;
  record.daylight_date = FromSystemTime(info.DaylightDate);
  record.daylight_bias = info.DaylightBias;
  return reading;
}

}  // namespace quillon::platform
