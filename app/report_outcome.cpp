#include "app/report_outcome.h"

#include "util/work_files.h"

namespace quillon {

std::wstring ReportMailBody(const std::wstring& serial, bool package_too_large) {
  std::wstring body = L"Hello KVS, \r\n\r\nAttached are the reports from client. Serial: " + serial;
  if (package_too_large) body += L"\r\nFailed to attach Log(s). Attachment Size exceeded.";
  return body;
}

std::wstring ReportMailSubject(const std::wstring& serial, const std::wstring& ticket) {
  std::wstring subject = L":DIAG:CLIENT:" + serial;
  // Taken as typed: a ticket of spaces is not empty.
  if (!ticket.empty()) subject += L":ID:" + ticket;
  return subject;
}

std::vector<std::wstring> ReportAttachments(
    const std::wstring& app_folder, bool package_usable,
    const std::function<bool(const std::wstring&)>& exists) {
  if (package_usable) return {app_folder + work_files::kPackage};
  std::vector<std::wstring> files;
  const auto add_existing = [&](const auto& names) {
    for (const wchar_t* name : names) {
      const std::wstring path = app_folder + name;
      if (exists(path)) files.push_back(path);
    }
  };
  add_existing(work_files::kReportFiles);
  add_existing(work_files::kRunFiles);
  return files;
}

ReportOutcome DecideReportOutcome(bool success, const std::wstring& final_response,
                                  bool package_too_large, const std::wstring& app_folder) {
  using platform::MessageIcon;
  if (!success) {
    return {false, MessageIcon::Stop,
            final_response.empty() ? L"Error(s) Encountered.\r\n" : final_response};
  }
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
