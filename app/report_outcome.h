#pragma once
// The report mail's texts and the outcome the user is told, as plain
// functions of the run's values.
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace quillon {

std::wstring ReportMailBody(const std::wstring& serial, bool package_too_large);
std::wstring ReportMailSubject(const std::wstring& serial, const std::wstring& ticket);

// The package when it is usable; otherwise the work files that exist, in
// their fixed order, then manifest.json, Summary.txt and diag.log. The logs
// travel only inside the package.
std::vector<std::wstring> ReportAttachments(const std::wstring& app_folder, bool package_usable,
                                            const std::function<bool(const std::wstring&)>& exists);

struct ReportOutcome {
  bool report_sent = false;  // the relay accepted the mail: "Diagnostics sent" is logged
  platform::MessageIcon icon = platform::MessageIcon::Stop;
  std::wstring message;
};

ReportOutcome DecideReportOutcome(bool success, const std::wstring& final_response,
                                  bool package_too_large, const std::wstring& app_folder);

}  // namespace quillon
