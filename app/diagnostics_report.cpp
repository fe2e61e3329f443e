/*
 * Runs the two stages of a report in a fixed order: ReportRun yields the verdict that ReportMail
 * needs, and both work through the one ToolReportSteps object.
 */
#include "app/diagnostics_report.h"

#include "app/report_mail.h"
#include "app/report_run.h"
#include "app/tool_report_steps.h"

namespace quillon {

void RunDiagnosticsReport(const ToolContext& context, ReportWindow& window, DBModule& db,
                          ZipComponent& xc, const net::TcpClientCreation& Winsock1) {
  ToolReportSteps steps(context, db);
  const PackageVerdict verdict =
      ReportRun(steps, window, xc, context.clock, context.app_folder).Run();
  ReportMail(context, steps, window, Winsock1).Run(verdict);
}

}  // namespace quillon
