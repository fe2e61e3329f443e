/*
 * Gives the current local time from the system clock and formats dates and times in fixed forms.
 */
#include "platform/calendar.h"

#include <cstdio>

#include "platform/clock.h"

namespace quillon::platform {

DateTime LocalNow() { return SystemClock().Local(); }

// The host has no regional settings: United States forms.
std::wstring ShortDateText(const DateTime& value) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%d/%d/%04d", value.month, value.day, value.year);
  return text;
}

std::wstring LongTimeText(const DateTime& value) {
  // Hours 0 and 12 both show as 12: 00:05:09 becomes 12:05:09 AM, 13:00:00 becomes 1:00:00 PM.
  const int hour12 = value.hour % 12 == 0 ? 12 : value.hour % 12;
  wchar_t text[32];
  std::swprintf(text, 32, L"%d:%02d:%02d %ls", hour12, value.minute, value.second,
                value.hour < 12 ? L"AM" : L"PM");
  return text;
}

}  // namespace quillon::platform
