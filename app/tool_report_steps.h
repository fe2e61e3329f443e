#pragma once
// The report run's steps bound to the tool's own collectors and session
// log: the backup database, the process runner, the registry reader and
// dump, diag.log and the timed pause. This is where failures stop: every
// step traps its own and reports it through its result.
#include <string>

#include "app/report_steps.h"
#include "app/tool_context.h"
#include "collectors/db_module.h"

namespace quillon {

class ToolReportSteps final : public ReportSteps {
 public:
  // db is the program's database object, opened at backup_db_path (the
  // client's backup.mdb unless a test gives another file).
  ToolReportSteps(const ToolContext& context, DBModule& db,
                  std::wstring backup_db_path = DBModule::BackupDbPath());

  bool OpenBackupDB() noexcept override;
  BackupDbFacts BackupDb() noexcept override;
  ScheduleExport ExportSchedules() noexcept override;
  bool ShellWait(const std::wstring& command_line,
                 const std::wstring& output_path) noexcept override;
  std::vector<std::wstring> KVSInfo() noexcept override;
  std::wstring GetRegString(const std::wstring& key_path, const std::wstring& value_name,
                            const std::wstring& default_text) noexcept override;
  void Pause(int seconds) noexcept override;
  void SessionLogEntry(const std::wstring& message) noexcept override;

 private:
  const ToolContext& context_;
  DBModule& db_;
  std::wstring backup_db_path_;
};

}  // namespace quillon
