#pragma once
// The mail step that ends a report run: mail the package (or the single work
// files) to the support mailbox, tell the user the outcome, remove the work
// files and close the window.
#include <string>

#include "app/report_run.h"
#include "app/report_window.h"
#include "app/send_failure_offer.h"
#include "app/tool_context.h"
#include "mail/smtp_email.h"
#include "net/tcp_client.h"

namespace quillon {

class ReportMail {
 public:
  // steps give the pause and diag.log; winsock is the window's TCP client
  // (Winsock1), taken by the mail object; services serve the offer that
  // follows a failed send.
  ReportMail(const ToolContext& context, ReportSteps& steps, ReportWindow& window,
             const net::TcpClientCreation& winsock,
             SendFailureServices services = SystemSendFailureServices());

  // Runs to the end; the window is closed when it returns.
  void Run(const PackageVerdict& verdict);

 private:
  // Fills the mail object and sends it once.
  void Send(SMTPEMail& mail, const PackageVerdict& verdict);
  void DeleteWorkFiles(bool report_sent);

  const ToolContext& context_;
  ReportSteps& steps_;
  ReportWindow& window_;
  const net::TcpClientCreation& winsock_;
  SendFailureServices services_;
  std::wstring subject_;  // the mail's, offered again after a failed send
};

}  // namespace quillon
