// The variant conversions in the forms Windows gives under United States
// regional settings: M/d/yyyy, h:mm:ss AM/PM, "True"/"False".
#include "jet/jet_field.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "platform/date_time.h"

namespace quillon::jet {
namespace {

// 30 December 1899 counted from 1 January 1970.
constexpr std::int64_t kDayZero = -25569;
// The range of an OLE date: 1 January 100 to 31 December 9999.
constexpr double kFirstDate = -657434.0;
// Exclusive, so that times during 31 December 9999, day 2958465, still pass.
constexpr double kLastDate = 2958466.0;

// For example 1.5 gives "12/31/1899 12:00:00 PM" and -1.25 gives "12/29/1899 6:00:00 AM": the
// fraction of a negative date still counts forward from midnight.
std::optional<std::wstring> DateText(double value) {
  if (!std::isfinite(value) || value < kFirstDate || value >= kLastDate) return std::nullopt;
  // The day is the whole part toward zero and the time of day is the
  // fraction's size on either side of day 0, as in every OLE date.
  double whole = std::trunc(value);
  auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * 86400.0));
  // A fraction just under a full day can round up to 86400 seconds, which is the next midnight:
  // 1.999999 has about 86399.91 seconds and becomes day 2. Adding 1 holds for negative days too,
  // as the time of day runs forward there.
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += 1;
  }
  const auto day_number = static_cast<std::int64_t>(whole);
  const DateTime date = CivilFromDays(kDayZero + day_number);

  char buffer[64];
  std::string text;
  if (day_number != 0) {
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d", date.month, date.day, date.year);
    text = buffer;
  }
  // Without the day 0 case, midnight on that day would give an empty text; it reads "12:00:00 AM".
  if (seconds != 0 || day_number == 0) {
    const int hour = static_cast<int>(seconds / 3600);
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", hour12,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                  hour < 12 ? "AM" : "PM");
    if (!text.empty()) text += ' ';
    text += buffer;
  }
  return std::wstring(text.begin(), text.end());
}

// Both must end together: "Tru" runs out with a letter of the word left and does not match.
bool SameWord(const std::wstring& text, const wchar_t* word) {
  std::size_t i = 0;
  for (; i < text.size() && word[i] != L'\0'; ++i) {
    if (std::towlower(text[i]) != std::towlower(word[i])) return false;
  }
  return i == text.size() && word[i] == L'\0';
}

}  // namespace

std::optional<std::wstring> FieldText(const JetField& field) {
  switch (field.type) {
    case JetField::Type::Null:
      return std::nullopt;
    case JetField::Type::YesNo:
      return field.yes_no ? L"True" : L"False";
    case JetField::Type::Integer:
    case JetField::Type::Long:
      return std::to_wstring(field.number);
    case JetField::Type::DateTime:
      return DateText(field.date);
    case JetField::Type::Text:
      return field.text;
  }
  return std::nullopt;
}

std::optional<bool> FieldTruth(const JetField& field) {
  switch (field.type) {
    case JetField::Type::Null:
      return std::nullopt;
    case JetField::Type::YesNo:
      return field.yes_no;
    case JetField::Type::Integer:
    case JetField::Type::Long:
      return field.number != 0;
    case JetField::Type::DateTime:
      return field.date != 0;
    case JetField::Type::Text: {
      if (SameWord(field.text, L"True")) return true;
      if (SameWord(field.text, L"False")) return false;
      std::string narrow;
      for (wchar_t ch : field.text) {
        // The narrowing cast below keeps the character only for ASCII, so a text with any other
        // character has no truth.
        if (ch > 0x7F) return std::nullopt;
        narrow += static_cast<char>(ch);
      }
      char* end = nullptr;
      const double number = std::strtod(narrow.c_str(), &end);
      // The whole text must be a number: "-1" is true, "0" is false and "12abc" is nothing. The
      // empty text needs its own test, since strtod would stop at its terminator and look finished
      // with value 0.
      if (narrow.empty() || end == nullptr || *end != '\0') return std::nullopt;
      return number != 0;
    }
  }
  return std::nullopt;
}

}  // namespace quillon::jet
