#pragma once
// The report run's steps as the run, the mail step and the offer see them:
// every call recorded in one list of events, in order with the window's
// (tests/support/recording_report_window.h), and the work files written as
// the real steps would write them.
#include <map>
#include <string>
#include <vector>

#include "app/report_steps.h"
#include "platform/files.h"

namespace quillon::test {

class RecordingReportSteps final : public ReportSteps {
 public:
  // app_folder: where the steps write their work files, with a trailing
  // backslash.
  RecordingReportSteps(std::vector<std::wstring>& events, std::wstring app_folder)
      : events_(events), app_folder_(std::move(app_folder)) {}

  bool database_opens = true;
  bool command_starts = true;
  bool kvsinfo_fails = false;
  std::map<std::wstring, std::wstring> registry;  // value name -> text

  bool OpenBackupDB() noexcept override {
    events_.push_back(L"OpenBackupDB");
    return database_opens;
  }
  BackupDbFacts BackupDb() noexcept override {
    return {L"C:\\Program Files\\Vaultline\\backup.mdb",
            database_opens ? L"" : L"the backup database refused the password"};
  }
  ScheduleExport ExportSchedules() noexcept override {
    events_.push_back(L"ExportSchedules");
    platform::WriteFileBytes(app_folder_ + L"Schedule.ini", "[Schedule]\r\n",
                             platform::WriteMode::Truncate);
    return {ScheduleExport::Outcome::Complete, 1};
  }
  bool ShellWait(const std::wstring& command_line,
                 const std::wstring& output_path) noexcept override {
    events_.push_back(L"ShellWait " + command_line + L" > " + output_path);
    if (!command_starts) return false;
    platform::WriteFileBytes(output_path, "Host Name: TEST\r\n", platform::WriteMode::Append);
    return true;
  }
  std::vector<std::wstring> KVSInfo() noexcept override {
    events_.push_back(L"KVSInfo");
    if (kvsinfo_fails) return {};
    platform::WriteFileBytes(app_folder_ + L"RegInfo.txt", " ------------ Registry Info\r\n",
                             platform::WriteMode::Truncate);
    return {};
  }
  std::wstring GetRegString(const std::wstring& key_path, const std::wstring& value_name,
                            const std::wstring& default_text) noexcept override {
    events_.push_back(L"GetRegString " + key_path + L"|" + value_name + L"|" + default_text);
    const auto found = registry.find(value_name);
    return found == registry.end() ? default_text : found->second;
  }
  void Pause(int seconds) noexcept override {
    events_.push_back(L"Pause " + std::to_wstring(seconds));
  }
  void SessionLogEntry(const std::wstring& message) noexcept override {
    events_.push_back(L"log " + message);
  }

 private:
  std::vector<std::wstring>& events_;
  std::wstring app_folder_;
};

// The session log's lines among the events, in order.
inline std::vector<std::wstring> LoggedLines(const std::vector<std::wstring>& events) {
  std::vector<std::wstring> lines;
  for (const auto& event : events) {
    if (event.starts_with(L"log ")) lines.push_back(event.substr(4));
  }
  return lines;
}

}  // namespace quillon::test
