#pragma once
// Local date and time, and the user's regional date and time texts.
#include <string>

#include "platform/date_time.h"

namespace quillon::platform {

DateTime LocalNow();
// The user's regional short date (M/d/yyyy under United States settings).
std::wstring ShortDateText(const DateTime& value);
// The user's regional time with seconds (h:mm:ss AM/PM under United States settings).
std::wstring LongTimeText(const DateTime& value);

}  // namespace quillon::platform
