/*
 * Chooses the message and icon for the user from the mail's result; the first test that matches
 * returns, so a failed send is settled first, then a response, then the size notice.
 */
#include "app/report_outcome.h"

#include "util/work_files.h"

namespace quillon {

ReportOutcome DecideReportOutcome(bool success, const std::wstring& final_response,
                                  bool package_too_large, const std::wstring& app_folder) {
  using platform::MessageIcon;
  if (!success) {
    return {false, MessageIcon::Stop,
            final_response.empty() ? L"Error(s) Encountered.\r\n" : final_response};
  }
  // Response text after a success is shown with the Stop icon, yet the report still counts as
  // sent.
  if (!final_response.empty()) return {true, MessageIcon::Stop, final_response};
  if (package_too_large) {
    return {true, MessageIcon::Information,
            L"Diagnostic report could not be sent because of the size of the attachment.\r\n"
            L"Please attach the report to the support ticket via the Help Desk system.\r\n\r\n"
            L"Report Location: " +
                app_folder + work_files::kPackage};
  }
  return {true, MessageIcon::Information, L"Diagnostics Report sent successfully."};
}

}  // namespace quillon
