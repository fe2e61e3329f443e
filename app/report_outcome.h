#pragma once
// The outcome the user is told after the send, as a plain function of the
// mail's result.
#include <string>

#include "platform/dialogs.h"

namespace quillon {

struct ReportOutcome {
  bool report_sent = false;  // the relay accepted the mail: "Diagnostics sent" is logged
  platform::MessageIcon icon = platform::MessageIcon::Stop;
  std::wstring message;
};

ReportOutcome DecideReportOutcome(bool success, const std::wstring& final_response,
                                  bool package_too_large, const std::wstring& app_folder);

}  // namespace quillon
