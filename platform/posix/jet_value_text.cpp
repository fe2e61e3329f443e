/*
 * Turns numeric database values into text without any shared state, so the functions can be called
 * in any order. The date, real and currency forms are first built as narrow ASCII text and then
 * widened character by character. Dates are split into a whole day and rounded seconds before
 * either part is printed, so that a rounding carry can still change the day.
 */
#include "platform/posix/jet_value_text.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/date_time.h"

namespace quillon::platform {
namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

std::wstring JetDateText(double value) {
  if (!std::isfinite(value)) return L"";
  // The day count is the whole part toward zero and the time of day is the
  // fraction's size on either side of day 0, as in every OLE date.
  double whole = std::trunc(value);
  // For -1.25 the whole part is -1 and the fraction's size 0.25, or 21600 seconds: 12/29/1899
  // 6:00:00 AM.
  auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * 86400.0));
  // Rounding can fill up the day: 1.999999 gives 86400 seconds, which becomes day 2 at midnight
  // instead of hour 24.
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += 1;
  }
  const auto day_number = static_cast<std::int64_t>(whole);
  const DateTime date = CivilFromDays(DaysFromCivil(1899, 12, 30) + day_number);

  char buffer[64];
  std::string text;
  if (day_number != 0) {
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d", date.month, date.day, date.year);
    text = buffer;
  }
  // Day 0 at midnight still prints "12:00:00 AM", so a finite value never gives empty text.
  if (seconds != 0 || day_number == 0) {
    const int hour = static_cast<int>(seconds / 3600);
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", hour12,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                  hour < 12 ? "AM" : "PM");
    if (!text.empty()) text += ' ';
    text += buffer;
  }
  return Widen(text);
}

std::wstring JetRealText(double value, int significant_digits) {
  // Also catches negative zero, which the format below would print as "-0".
  if (value == 0) return L"0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*G", significant_digits, value);
  return Widen(buffer);
}

std::wstring JetCurrencyText(std::int64_t scaled) {
  const bool negative = scaled < 0;
  // Adding 1 before negating keeps the smallest 64-bit value from overflowing; the missing 1 is
  // put back once the number is unsigned.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-(scaled + 1)) + 1 : static_cast<std::uint64_t>(scaled);
  std::string text = std::to_string(magnitude / 10000);
  // The added 10000 keeps leading zeros: 10250 leaves 250, which becomes "10250", then "0250", and
  // ends as "1.025".
  std::string fraction = std::to_string(10000 + magnitude % 10000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "." + fraction;
  return Widen((negative ? "-" : "") + text);
}

std::wstring JetBooleanText(bool value) { return value ? L"True" : L"False"; }

}  // namespace quillon::platform
