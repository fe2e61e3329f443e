/*
 * Builds one tab-separated log line, converts it whole to the ANSI code page and hands it to a
 * single write.
 */
#include "app/session_log.h"

#include "platform/calendar.h"
#include "platform/files.h"
#include "platform/text.h"

namespace quillon {

std::wstring SessionLogLine(const DateTime& at, std::wstring_view message) {
  std::wstring line = platform::ShortDateText(at);
  line += L'\t';
  line += platform::LongTimeText(at);
  line += L"\t:\t";
  line += message;
  line += L"\r\n";
  return line;
}

void SessionLogEntry(const std::wstring& log_path, const platform::Clock& clock,
                     std::wstring_view message) {
  const std::string bytes = platform::ToAnsi(SessionLogLine(clock.Local(), message));
  // Truncate is chosen just for a file that does not exist yet, so the lines of earlier runs stay
  // in place.
  const auto mode =
      platform::FileExists(log_path) ? platform::WriteMode::Append : platform::WriteMode::Truncate;
  // A failed write costs the line only: the caller never learns of it.
  (void)platform::WriteFileBytes(log_path, bytes, mode);
}

}  // namespace quillon
