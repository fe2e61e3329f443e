#pragma once
// The mail step that ends a report run: mail the package (or the single work
// files) to the support mailbox, tell the user the outcome, remove the work
// files and close the window.
#include <string>

#include "app/report_run.h"
#include "app/report_window.h"
#include "app/settings.h"
#include "mail/smtp_email.h"
#include "platform/dialogs.h"
#include "platform/tcp_client.h"

namespace quillon {

class ReportMail {
 public:
  // winsock is the window's TCP client (Winsock1), taken by the mail object.
  ReportMail(ReportSteps& steps, ReportWindow& window, platform::Dialogs& dialogs,
             const platform::TcpClientCreation& winsock, MailServices services,
             const Settings& settings, std::wstring app_folder);

  // Runs to the end; the window is closed when it returns.
  void Run(const PackageVerdict& verdict);

 private:
  // Fills the mail object and sends it once.
  void Send(SMTPEMail& mail, const PackageVerdict& verdict);
  void DeleteWorkFiles(bool report_sent);

  ReportSteps& steps_;
  ReportWindow& window_;
  platform::Dialogs& dialogs_;
  const platform::TcpClientCreation& winsock_;
  MailServices services_;
  const Settings& settings_;
  std::wstring app_folder_;
};

}  // namespace quillon
