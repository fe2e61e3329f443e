#pragma once
// The report run's steps bound to the tool's own collectors and session
// log: the registry reader, the registry dump, the process runner, diag.log
// and the timed pause.
#include <functional>
#include <string>

#include "app/report_run.h"
#include "collectors/db_module.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "platform/registry.h"

namespace quillon {

struct ReportServices {
  platform::Registry& registry;
  platform::Dialogs& dialogs;  // the registry dump's two messages
  const platform::Clock& clock;
  platform::EventLoop& loop;  // kept alive during the pause
  std::wstring app_folder;    // with a trailing backslash; diag.log and the work files
};

// The database pair: OpenBackupDB (with the deployment's password) and
// ExportSchedules into Schedule.ini. Left empty, the database counts as not
// opened and the package carries no Schedule.ini.
struct BackupDbSteps {
  std::function<bool()> OpenBackupDB;
  std::function<void()> ExportSchedules;
};

// The pair over the program's database object: opened with the deployment's
// password (the client's backup.mdb unless a path is given), exported into
// Schedule.ini in app_folder.
BackupDbSteps BindBackupDb(DBModule& db, std::wstring password, std::wstring app_folder,
                           std::wstring path = DBModule::BackupDbPath());

class ToolReportSteps final : public ReportSteps {
 public:
  ToolReportSteps(ReportServices services, BackupDbSteps database);

  bool OpenBackupDB() override;
  void ExportSchedules() override;
  bool ShellWait(const std::wstring& command_line) override;
  void KVSInfo() override;
  std::wstring GetRegString(const std::wstring& key_path, const std::wstring& value_name,
                            const std::wstring& default_text) override;
  void Pause(int seconds) override;
  void SessionLogEntry(const std::wstring& message) override;

 private:
  ReportServices services_;
  BackupDbSteps database_;
};

}  // namespace quillon
