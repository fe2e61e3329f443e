#pragma once
// What the Send button runs: collect, pack and judge the package, then mail
// it, tell the user and end the program.
#include "app/report_window.h"
#include "app/tool_context.h"
#include "collectors/db_module.h"
#include "net/tcp_client.h"
#include "zip/zip_component.h"

namespace quillon {

// db is the program's database object; xc and Winsock1 are the window's zip
// component and TCP client.
void RunDiagnosticsReport(const ToolContext& context, ReportWindow& window, DBModule& db,
                          ZipComponent& xc, const net::TcpClientCreation& Winsock1);

}  // namespace quillon
