#include "app/report_run.h"

#include <utility>

#include "app/run_step.h"
#include "platform/files.h"
#include "util/paths.h"
#include "util/work_files.h"

namespace quillon {

PackageVerdict JudgePackage(int zip_result, std::optional<std::uint64_t> archive_size) {
  PackageVerdict verdict;
  if (zip_result != 0 || !archive_size) return verdict;
  verdict.PackageTooLarge = *archive_size > kPackageSizeLimit;
  verdict.PackageUsable = !verdict.PackageTooLarge;
  return verdict;
}

ReportRun::ReportRun(ReportSteps& steps, ReportWindow& window, ZipComponent& xc,
                     const platform::Clock& clock, std::wstring app_folder)
    : steps_(steps), window_(window), xc_(xc), clock_(clock), app_folder_(std::move(app_folder)) {}

PackageVerdict ReportRun::Run() {
  // 1. The package of an earlier run goes; the wait state shows.
  DeleteOldPackage();
  window_.ShowWaitState();

  // 2. The backup schedules into Schedule.ini.
  if (steps_.OpenBackupDB()) steps_.ExportSchedules();

  // 3. The system information into SysInfo.txt.
  const std::wstring sys_info = app_folder_ + work_files::kSysInfo;
  steps_.SessionLogEntry(L"Starting SystemInfo..");
  const bool started = steps_.ShellWait(kSystemInfoCommand, sys_info);
  steps_.SessionLogEntry(started ? L"SystemInfo result: -1" : L"SystemInfo result: 0");
  steps_.SessionLogEntry(platform::FileExists(sys_info) ? L"SysInfo.txt exists"
                                                        : L"SysInfo.txt not found");

  // 4. The registry tree into RegInfo.txt, the pause, the serial and the
  // log folder.
  steps_.KVSInfo();
  steps_.SessionLogEntry(L"KVSInfo completed");
  steps_.Pause(3);
  const std::wstring serial = steps_.GetRegString(kSettingsKey, L"Serial", L"00000000");
  std::wstring log_folder = steps_.GetRegString(kSettingsKey, L"LogFolder", L"");
  if (log_folder.empty()) log_folder = app_folder_;

  // 5. The package and its verdict.
  const int zip_result = PackFiles(log_folder);
  std::optional<std::uint64_t> package_size;
  if (zip_result != kZipOk) {
    steps_.SessionLogEntry(L"Zip err: " + std::to_wstring(zip_result));
  } else {
    steps_.SessionLogEntry(L"Files zipped successfully");
    package_size = platform::FileSize(app_folder_ + work_files::kPackage);
  }
  PackageVerdict verdict = JudgePackage(zip_result, package_size);
  verdict.Serial = serial;
  return verdict;
}

void ReportRun::DeleteOldPackage() {
  const std::wstring package = app_folder_ + work_files::kPackage;
  if (platform::FileExists(package)) platform::DeleteFileNoForce(package);
}

int ReportRun::PackFiles(const std::wstring& log_folder) {
  LogSelection logs;
  RunStep([&] { logs = SelectLogs(log_folder, clock_.Local()); });
  int zip_result = kZipCannotCreate;
  RunStep([&] { zip_result = BuildArchive(log_folder, logs); });
  return zip_result;
}

int ReportRun::BuildArchive(const std::wstring& log_folder, const LogSelection& logs) {
  xc_.SetOptions(ZipOptions{});
  for (const wchar_t* name : work_files::kReportFiles) {
    const std::wstring path = app_folder_ + name;
    if (platform::FileExists(path)) xc_.AddFile(path);
  }
  const std::wstring logs_path = AddBackslash(log_folder);
  for (const wchar_t* name : work_files::kFixedLogs) {
    const std::wstring path = logs_path + name;
    if (platform::FileExists(path)) xc_.AddFile(path);
  }
  // Every slot is handed over; one that no match filled is empty and adds
  // nothing.
  for (const LogList* list : {&logs.DatedLogs, &logs.SessLogs, &logs.VssLogs}) {
    for (const std::wstring& path : list->slots) xc_.AddFile(path);
  }
  xc_.SetArchivePath(app_folder_ + work_files::kPackage);
  return xc_.MakeArchive();
}

}  // namespace quillon
