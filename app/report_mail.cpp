#include "app/report_mail.h"

#include <optional>

#include "app/report_outcome.h"
#include "app/send_progress_display.h"
#include "platform/files.h"

namespace quillon {
namespace {

// The text the user is shown, fit for one line of diag.log: its line breaks
// become single spaces, and the relay password (which a relay's reply could
// echo) never reaches the file.
std::wstring LogLineText(const std::wstring& message, const std::wstring& password) {
  std::wstring line;
  bool in_break = false;
  for (const wchar_t ch : message) {
    if (ch == L'\r' || ch == L'\n') {
      in_break = true;
      continue;
    }
    if (in_break && !line.empty()) line += L' ';
    in_break = false;
    line += ch;
  }
  if (!password.empty()) {
    for (auto at = line.find(password); at != std::wstring::npos;
         at = line.find(password, at + 1)) {
      line.replace(at, password.size(), std::wstring(password.size(), L'*'));
    }
  }
  return line;
}

}  // namespace

ReportMail::ReportMail(ReportSteps& steps, ReportWindow& window, platform::Dialogs& dialogs,
                       const platform::TcpClientCreation& winsock, MailServices services,
                       const Settings& settings, std::wstring app_folder)
    : steps_(steps),
      window_(window),
      dialogs_(dialogs),
      winsock_(winsock),
      services_(std::move(services)),
      settings_(settings),
      app_folder_(std::move(app_folder)) {}

void ReportMail::Send(SMTPEMail& mail, const PackageVerdict& verdict) {
  steps_.Pause(2);
  const std::wstring ticket = window_.TicketText();
  mail.EmailHeader(L"text/plain");
  mail.EmailHost(settings_.RelayHost);
  mail.EmailPort(settings_.RelayPort);
  mail.Authentication(true);
  mail.AuthName(settings_.RelayUser);
  mail.AuthPW(settings_.RelayPassword);
  mail.EmailMessage(ReportMailBody(verdict.Serial, verdict.PackageTooLarge));
  mail.EmailFrom(settings_.SupportMailbox);
  mail.EmailSubject(ReportMailSubject(verdict.Serial, ticket));
  mail.EmailTo(settings_.SupportMailbox);
  for (const auto& path :
       ReportAttachments(app_folder_, verdict.PackageUsable, &platform::FileExists)) {
    mail.AddAttachment(path);
  }
  try {
    mail.SendEmail();
  } catch (...) {
    // A missing setting (an unconfigured relay) stops the send before
    // anything goes out; the outcome then reads as not sent.
  }
}

void ReportMail::DeleteWorkFiles(bool report_sent) {
  for (const wchar_t* name : {L"RegInfo.txt", L"Schedule.ini", L"SysInfo.txt"}) {
    platform::DeleteFileNoForce(app_folder_ + name);
  }
  // A log that stays behind marks a run whose report did not get through.
  if (report_sent) platform::DeleteFileNoForce(app_folder_ + L"diag.log");
}

void ReportMail::Run(const PackageVerdict& verdict) {
  bool report_sent = false;
  {
    // The percentage in lblwait while a long send lasts.
    SendProgressDisplay progress(
        window_, services_.clock != nullptr ? *services_.clock : platform::SystemClock());
    MailServices services = services_;
    services.progress = &progress;
    SMTPEMail mail(winsock_, std::move(services));
    Send(mail, verdict);
    window_.HideWaitLabel();
    const ReportOutcome outcome = DecideReportOutcome(mail.success(), mail.FinalResponse(),
                                                      verdict.PackageTooLarge, app_folder_);
    report_sent = outcome.report_sent;
    if (report_sent) {
      steps_.SessionLogEntry(L"Diagnostics sent");
    } else {
      // The log that stays behind says why.
      steps_.SessionLogEntry(L"Diagnostics not sent: " +
                             LogLineText(outcome.message, settings_.RelayPassword));
    }
    dialogs_.ShowMessage(outcome.message, outcome.icon);
  }  // the mail object is released before the clean-up
  DeleteWorkFiles(report_sent);
  window_.CloseAndEnd();
}

}  // namespace quillon
