#pragma once
// Host only: Jet values as text, in the forms the engine's variant
// conversion gives under United States regional settings.
#include <cstdint>
#include <string>

namespace quillon::platform {

// A Date/Time value (days since 30 December 1899, the fraction the time of
// day) as M/d/yyyy h:mm:ss AM/PM, rounded to the second. The date alone when
// the time is 00:00:00; the time alone when the date is 30 December 1899.
std::wstring JetDateText(double value);
// A Double (15 significant digits) or Single (7) in the shortest decimal form.
std::wstring JetRealText(double value, int significant_digits);
// A Currency value (scaled by 10,000) with up to four decimals.
std::wstring JetCurrencyText(std::int64_t scaled);
std::wstring JetBooleanText(bool value);

}  // namespace quillon::platform
