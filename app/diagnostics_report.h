#pragma once
// What the Send button runs: collect, pack and judge the package, then mail
// it, tell the user and end the program.
#include "app/report_steps.h"
#include "app/report_window.h"
#include "app/settings.h"
#include "collectors/db_module.h"
#include "mail/smtp_email.h"
#include "platform/tcp_client.h"
#include "zip/zip_component.h"

namespace quillon {

// The parts of the window and of the program that a report run uses: the
// database object lives as long as the program, the zip component and the
// TCP client are the window's.
struct ReportEquipment {
  DBModule& db;
  ZipComponent& xc;
  const platform::TcpClientCreation& Winsock1;
};

void RunDiagnosticsReport(ReportWindow& window, const ReportServices& services,
                          const Settings& settings, ReportEquipment equipment,
                          MailServices mail_services);

}  // namespace quillon
