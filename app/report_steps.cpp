/*
 * Carries out the run's steps by passing them on to the collectors and the session log, adding the
 * registry, dialogs, clock, loop or folder held in services_. The database steps are callables
 * made beforehand by BindBackupDb, so the class itself never handles the password or the path.
 */
#include "app/report_steps.h"

#include <utility>

#include "app/pause.h"
#include "app/session_log.h"
#include "collectors/reg_info.h"
#include "collectors/registry.h"
#include "collectors/schedule_export.h"
#include "collectors/shell_wait.h"

namespace quillon {

// db is captured by reference and must outlive the returned steps; the strings are moved into the
// two callables, which keep them for as long as they live.
BackupDbSteps BindBackupDb(DBModule& db, std::wstring password, std::wstring app_folder,
                           std::wstring path) {
  BackupDbSteps steps;
  steps.OpenBackupDB = [&db, password = std::move(password), path = std::move(path)] {
    return db.OpenBackupDB(password, path);
  };
  steps.ExportSchedules = [&db, app_folder = std::move(app_folder)] {
    quillon::ExportSchedules(db, app_folder);
  };
  return steps;
}

ToolReportSteps::ToolReportSteps(ReportServices services, BackupDbSteps database)
    : services_(std::move(services)), database_(std::move(database)) {}

// An unset callable counts as a database that did not open.
bool ToolReportSteps::OpenBackupDB() { return database_.OpenBackupDB && database_.OpenBackupDB(); }

void ToolReportSteps::ExportSchedules() {
  if (database_.ExportSchedules) database_.ExportSchedules();
}

bool ToolReportSteps::ShellWait(const std::wstring& command_line) {
  return quillon::ShellWait(command_line);
}

void ToolReportSteps::KVSInfo() {
  quillon::KVSInfo(services_.registry, services_.dialogs, services_.clock, services_.app_folder);
}

std::wstring ToolReportSteps::GetRegString(const std::wstring& key_path,
                                           const std::wstring& value_name,
                                           const std::wstring& default_text) {
  return quillon::GetRegString(services_.registry, key_path, value_name, default_text);
}

void ToolReportSteps::Pause(int seconds) {
  quillon::Pause(seconds, services_.loop, services_.clock);
}

void ToolReportSteps::SessionLogEntry(const std::wstring& message) {
  // The folder is joined as it is, so it must end in a backslash.
  quillon::SessionLogEntry(services_.app_folder + L"diag.log", services_.clock, message);
}

}  // namespace quillon
