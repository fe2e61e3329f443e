/*
 * Builds the report mail's text and picks its attachments from plain values; whether a file exists
 * is asked through a callback, so the functions themselves touch neither disk nor window.
 */
#include "app/report_mail_message.h"

#include "util/work_files.h"

namespace quillon {

std::wstring ReportMailBody(const std::wstring& serial, bool package_too_large) {
  std::wstring body = L"Hello KVS, \r\n\r\nAttached are the reports from client. Serial: " + serial;
  if (package_too_large) body += L"\r\nFailed to attach Log(s). Attachment Size exceeded.";
  return body;
}

std::wstring ReportMailSubject(const std::wstring& serial, const std::wstring& ticket) {
  // Serial 00000042 with ticket 17 gives :DIAG:CLIENT:00000042:ID:17; an empty ticket leaves the
  // :ID: part out.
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
      // A missing file is skipped without notice, so the list can come back empty.
      if (exists(path)) files.push_back(path);
    }
  };
  add_existing(work_files::kReportFiles);
  add_existing(work_files::kRunFiles);
  return files;
}

}  // namespace quillon
