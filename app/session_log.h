#pragma once
// The session log diag.log in AppFolder: one line per call, in the ANSI code
// page, "date TAB time TAB : TAB message CR LF" with the user's regional date
// and time texts. The file is opened and closed for every line; a line that
// cannot be written is lost and nothing else happens.
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace quillon {

// One line into the given log file, at the given clock's local time.
void SessionLogEntry(const std::wstring& log_path, const platform::Clock& clock,
                     std::wstring_view message);

// The line as written, before its conversion to the ANSI code page.
std::wstring SessionLogLine(const DateTime& at, std::wstring_view message);

}  // namespace quillon
