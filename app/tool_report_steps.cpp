/*
 * Runs each step's work inside RunStep, with the result declared outside the lambda and preset to
 * false or empty, so a step that fails part-way still returns a value. The methods are noexcept:
 * an exception that got past RunStep would end the process. The database steps share db_, and
 * BackupDb describes the latest open, so OpenBackupDB has to run first.
 */
#include "app/tool_report_steps.h"

#include <utility>

#include "app/pause.h"
#include "app/run_step.h"
#include "app/session_log.h"
#include "collectors/reg_info.h"
#include "collectors/registry_module.h"
#include "collectors/schedule_export.h"
#include "collectors/shell_wait.h"
#include "util/work_files.h"

namespace quillon {

// context and db are kept by reference and must outlive this object; the path is its own copy.
ToolReportSteps::ToolReportSteps(const ToolContext& context, DBModule& db,
                                 std::wstring backup_db_path)
    : context_(context), db_(db), backup_db_path_(std::move(backup_db_path)) {}

bool ToolReportSteps::OpenBackupDB() noexcept {
  bool opened = false;
  RunStep([&] { opened = db_.OpenBackupDB(context_.settings.BackupDbPassword, backup_db_path_); });
  return opened;
}

ReportSteps::BackupDbFacts ToolReportSteps::BackupDb() noexcept {
  BackupDbFacts facts;
  RunStep([&] {
    // Set before the result is examined, so the facts name the file whether or not the open
    // succeeded.
    facts.path = backup_db_path_;
    const DBModule::OpenReport& report = db_.LastOpen();
    switch (report.reader) {
      case jet::OpenResult::Ok:
        break;
      case jet::OpenResult::WrongPassword:
        facts.problem = L"the backup database refused the password";
        break;
      case jet::OpenResult::CannotOpen:
        facts.problem = L"the backup database is missing or could not be opened";
        break;
      case jet::OpenResult::Unsupported:
        // Both texts mean an unsupported kind; engine_tried decides whether the system engine's
        // failed attempt is mentioned too.
        facts.problem = report.engine_tried
                            ? L"the backup database is of a kind the tool does not read, and the "
                              L"system's database engine did not open it"
                            : L"the backup database is of a kind the tool does not read";
        break;
    }
  });
  return facts;
}

ScheduleExport ToolReportSteps::ExportSchedules() noexcept {
  ScheduleExport exported;
  RunStep([&] { exported = quillon::ExportSchedules(db_, context_.app_folder); });
  return exported;
}

bool ToolReportSteps::ShellWait(const std::wstring& command_line,
                                const std::wstring& output_path) noexcept {
  bool ended = false;
  // The quillon:: prefix is essential: inside the class the bare name finds this method, which
  // takes the same arguments and would call itself without end.
  RunStep([&] { ended = quillon::ShellWait(command_line, output_path); });
  return ended;
}

std::vector<std::wstring> ToolReportSteps::KVSInfo() noexcept {
  std::vector<std::wstring> masked;
  RunStep([&] {
    masked =
        quillon::KVSInfo(context_.registry, context_.dialogs, context_.clock, context_.app_folder);
  });
  return masked;
}

std::wstring ToolReportSteps::GetRegString(const std::wstring& key_path,
                                           const std::wstring& value_name,
                                           const std::wstring& default_text) noexcept {
  std::wstring text;
  if (!RunStep([&] {
        text = quillon::GetRegString(context_.registry, key_path, value_name, default_text);
      })) {
    // Copying the default can itself run out of memory, hence a second RunStep; if that fails too,
    // the text stays empty.
    RunStep([&] { text = default_text; });
  }
  return text;
}

void ToolReportSteps::Pause(int seconds) noexcept {
  RunStep([&] { quillon::Pause(seconds, context_.loop, context_.clock); });
}

void ToolReportSteps::SessionLogEntry(const std::wstring& message) noexcept {
  RunStep([&] {
    // Joining the path allocates memory, so it is done inside the trapped step as well.
    quillon::SessionLogEntry(context_.app_folder + work_files::kSessionLog, context_.clock,
                             message);
  });
}

}  // namespace quillon
