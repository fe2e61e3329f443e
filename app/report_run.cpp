#include "app/report_run.h"

#include <utility>

#include "platform/files.h"
#include "util/paths.h"

namespace quillon {
namespace {

// Every step traps its own failures: a step that fails is skipped and the
// run goes on with the next one.
template <typename Step>
void Trap(Step&& step) noexcept {
  try {
    std::forward<Step>(step)();
  } catch (...) {
  }
}

}  // namespace

std::wstring SystemInfoCommandLine(const std::wstring& app_folder) {
  return L"cmd /c systeminfo >>\"" + app_folder + L"SysInfo.txt\"";
}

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
  const std::wstring package = app_folder_ + kPackageName;
  std::wstring serial = L"00000000";
  std::wstring log_folder;
  LogSelection logs;
  std::optional<std::uint64_t> package_size;

  Trap([&] {
    if (platform::FileExists(package)) platform::DeleteFileNoForce(package);
  });
  Trap([&] { window_.ShowWaitState(); });
  Trap([&] {
    if (steps_.OpenBackupDB()) steps_.ExportSchedules();
  });
  Trap([&] { steps_.SessionLogEntry(L"Starting SystemInfo.."); });
  bool started = false;
  Trap([&] { started = steps_.ShellWait(SystemInfoCommandLine(app_folder_)); });
  Trap([&] {
    steps_.SessionLogEntry(started ? L"SystemInfo result: -1" : L"SystemInfo result: 0");
  });
  Trap([&] {
    steps_.SessionLogEntry(platform::FileExists(app_folder_ + L"SysInfo.txt")
                               ? L"SysInfo.txt exists"
                               : L"SysInfo.txt not found");
  });
  Trap([&] { steps_.KVSInfo(); });
  Trap([&] { steps_.SessionLogEntry(L"KVSInfo completed"); });
  Trap([&] { steps_.Pause(3); });
  Trap([&] { serial = steps_.GetRegString(kSettingsKey, L"Serial", L"00000000"); });
  Trap([&] { log_folder = steps_.GetRegString(kSettingsKey, L"LogFolder", L""); });
  if (log_folder.empty()) log_folder = app_folder_;
  Trap([&] { logs = SelectLogs(log_folder, clock_.Local()); });
  int zip_result = kZipCannotCreate;
  Trap([&] { zip_result = BuildArchive(log_folder, logs); });
  Trap([&] {
    if (zip_result != 0) {
      steps_.SessionLogEntry(L"Zip err: " + std::to_wstring(zip_result));
    } else {
      steps_.SessionLogEntry(L"Files zipped successfully");
      package_size = platform::FileSize(package);
    }
  });
  PackageVerdict verdict = JudgePackage(zip_result, package_size);
  verdict.Serial = serial;
  return verdict;
}

int ReportRun::BuildArchive(const std::wstring& log_folder, const LogSelection& logs) {
  xc_.SetOptions(ZipOptions{});
  const std::wstring logs_path = AddBackslash(log_folder);
  const std::wstring fixed_files[] = {
      app_folder_ + L"SysReport.txt",      app_folder_ + L"SysInfo.txt",
      app_folder_ + L"RegInfo.txt",        app_folder_ + L"Schedule.ini",
      logs_path + L"SessionLog.txt",       logs_path + L"SysStateOutput.log",
      logs_path + L"ExchangeVssError.txt", logs_path + L"ExchangeAgent.log",
  };
  for (const std::wstring& path : fixed_files) {
    if (platform::FileExists(path)) xc_.AddFile(path);
  }
  // Every slot is handed over; one that no match filled is empty and adds
  // nothing.
  for (const LogList* list : {&logs.DatedLogs, &logs.SessLogs, &logs.VssLogs}) {
    for (const std::wstring& path : list->slots) xc_.AddFile(path);
  }
  xc_.SetArchivePath(app_folder_ + kPackageName);
  return xc_.MakeArchive();
}

}  // namespace quillon
