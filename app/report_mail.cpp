#include "app/report_mail.h"

#include <optional>
#include <utility>

#include "app/report_mail_message.h"
#include "app/report_outcome.h"
#include "app/run_step.h"
#include "app/send_progress_display.h"
#include "platform/files.h"
#include "util/work_files.h"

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

ReportMail::ReportMail(const ToolContext& context, ReportSteps& steps, ReportWindow& window,
                       const net::TcpClientCreation& winsock, SendFailureServices services)
    : context_(context),
      steps_(steps),
      window_(window),
      winsock_(winsock),
      services_(std::move(services)) {}

void ReportMail::Send(SMTPEMail& mail, const PackageVerdict& verdict) {
  steps_.Pause(2);
  const std::wstring ticket = window_.TicketText();
  mail.EmailHeader(L"text/plain");
  mail.EmailHost(context_.settings.RelayHost);
  mail.EmailPort(context_.settings.RelayPort);
  mail.Authentication(true);
  mail.AuthName(context_.settings.RelayUser);
  mail.AuthPW(context_.settings.RelayPassword);
  mail.EmailMessage(ReportMailBody(verdict.Serial, verdict.PackageTooLarge));
  mail.EmailFrom(context_.settings.SupportMailbox);
  subject_ = ReportMailSubject(verdict.Serial, ticket);
  mail.EmailSubject(subject_);
  mail.EmailTo(context_.settings.SupportMailbox);
  mail.EmailTls(context_.settings.RelayTls);
  for (const auto& path :
       ReportAttachments(context_.app_folder, verdict.PackageUsable, &platform::FileExists)) {
    mail.AddAttachment(path);
  }
  // Every failure of the send ends here: a missing setting (an unconfigured
  // relay) stops it before anything goes out, any other failure where it
  // happened. The outcome then reads as not sent, unless the relay had
  // already accepted the message.
  RunStep([&] { mail.SendEmail(); });
}

void ReportMail::DeleteWorkFiles(bool report_sent) {
  for (const wchar_t* name : work_files::kRemovedAfterMail) {
    platform::DeleteFileNoForce(context_.app_folder + name);
  }
  // A log that stays behind marks a run whose report did not get through.
  if (report_sent) platform::DeleteFileNoForce(context_.app_folder + work_files::kSessionLog);
}

void ReportMail::Run(const PackageVerdict& verdict) {
  bool report_sent = false;
  {
    // The percentage in lblwait while a long send lasts.
    SendProgressDisplay progress(window_, context_.clock);
    MailServices services{&context_.loop, &context_.clock, context_.zone_offset, &progress};
    // What the send wants kept (TLS that could not be used) goes to diag.log.
    services.note = [this](const std::wstring& line) {
      steps_.SessionLogEntry(LogLineText(line, context_.settings.RelayPassword));
    };
    SMTPEMail mail(winsock_, std::move(services));
    Send(mail, verdict);
    window_.HideWaitLabel();
    const ReportOutcome outcome = DecideReportOutcome(mail.success(), mail.FinalResponse(),
                                                      verdict.PackageTooLarge, context_.app_folder);
    report_sent = outcome.report_sent;
    if (report_sent) {
      steps_.SessionLogEntry(L"Diagnostics sent");
    } else {
      // The log that stays behind says why.
      steps_.SessionLogEntry(L"Diagnostics not sent: " +
                             LogLineText(outcome.message, context_.settings.RelayPassword));
    }
    context_.dialogs.ShowMessage(outcome.message, outcome.icon);
  }  // the mail object is released before the clean-up
  DeleteWorkFiles(report_sent);
  if (!report_sent) {
    RunStep([&] { OfferUnsentReport(context_, steps_, services_, verdict, subject_); });
  }
  window_.CloseAndEnd();
}

}  // namespace quillon
