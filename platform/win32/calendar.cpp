/*
 * Reads the local clock and writes a DateTime as date or time text in the user's regional format.
 * Both text functions pass the value through ToSystemTime and use a fixed month-first or AM/PM
 * pattern when Windows refuses it.
 */
#include "platform/calendar.h"

#include <windows.h>

#include <cstdio>

namespace quillon::platform {
namespace {

SYSTEMTIME ToSystemTime(const DateTime& value) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(value.year);
  st.wMonth = static_cast<WORD>(value.month);
  st.wDay = static_cast<WORD>(value.day);
  // DateTime is not asked for a weekday, so it is worked out from the date; the milliseconds stay
  // zero.
  st.wDayOfWeek = static_cast<WORD>(DayOfWeek(value.year, value.month, value.day));
  st.wHour = static_cast<WORD>(value.hour);
  st.wMinute = static_cast<WORD>(value.minute);
  st.wSecond = static_cast<WORD>(value.second);
  return st;
}

}  // namespace

DateTime LocalNow() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return DateTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

std::wstring ShortDateText(const DateTime& value) {
  const SYSTEMTIME st = ToSystemTime(value);
  wchar_t text[128];
  // Zero means failure, for instance on a month of 13; the fallback then prints the numbers as
  // they are.
  if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, text, 128) > 0) return text;
  std::swprintf(text, 128, L"%d/%d/%04d", value.month, value.day, value.year);
  return text;
}

std::wstring LongTimeText(const DateTime& value) {
  const SYSTEMTIME st = ToSystemTime(value);
  wchar_t text[128];
  if (GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, text, 128) > 0) return text;
  // Hour 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
  const int hour12 = value.hour % 12 == 0 ? 12 : value.hour % 12;
  std::swprintf(text, 128, L"%d:%02d:%02d %ls", hour12, value.minute, value.second,
                value.hour < 12 ? L"AM" : L"PM");
  return text;
}

}  // namespace quillon::platform
