#include "app/diagnostics_report.h"

#include "app/report_mail.h"
#include "app/report_run.h"

namespace quillon {

void RunDiagnosticsReport(ReportWindow& window, const ReportServices& services,
                          const Settings& settings, ReportEquipment equipment,
                          MailServices mail_services) {
  ToolReportSteps steps(services,
                        BindBackupDb(equipment.db, settings.BackupDbPassword, services.app_folder));
  const PackageVerdict verdict =
      ReportRun(steps, window, equipment.xc, services.clock, services.app_folder).Run();
  ReportMail(steps, window, services.dialogs, equipment.Winsock1, std::move(mail_services),
             settings, services.app_folder)
      .Run(verdict);
}

}  // namespace quillon
