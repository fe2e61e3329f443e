// The whole run up to the verdict with the host's services: the collectors,
// diag.log and the pause of the tool itself, an in-memory registry loaded
// from the same .reg fixture the Windows test imports, and real files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "app/report_run.h"
#include "app/report_steps.h"
#include "platform/calendar.h"
#include "platform/text.h"
#include "tests/support/fake_clock.h"
#include "tests/support/jet_fixtures.h"
#include "tests/support/memory_registry.h"
#include "tests/support/posix/zip_peers.h"
#include "tests/support/recording_report_window.h"
#include "tests/support/reg_file.h"
#include "tests/support/registry_test_support.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

using test::FakeLoop;

// The host runs "cmd /c ..." through /bin/sh, which finds no cmd and leaves
// a file named after the Windows path in the current folder: keep it in a
// scratch folder.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

std::wstring TwoSchedulesDatabase() { return test::BackupDbFixture(L"two-schedules.mdb"); }

std::string FixtureWithLogFolder(const std::wstring& log_folder) {
  std::string text =
      test::ReadAll(fs::path(QR_SOURCE_DIR_NATIVE) / "tests/fixtures/report_run/settings.reg");
  std::string folder;
  for (wchar_t ch : log_folder) {
    if (ch == L'\\')
      folder += "\\\\";
    else
      folder += static_cast<char>(ch);
  }
  text.replace(text.find("{LOGFOLDER}"), 11, folder);
  return text;
}

// The message field of every diag.log line: date TAB time TAB : TAB message.
std::vector<std::string> LogMessages(const std::string& log, const DateTime& at) {
  std::vector<std::string> messages;
  const std::string date = platform::ToAnsi(platform::ShortDateText(at));
  std::size_t start = 0;
  while (start < log.size()) {
    const std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) break;
    const std::string line = log.substr(start, end - start);
    EXPECT_EQ(line.rfind(date + "\t", 0), 0u) << line;
    const std::size_t marker = line.find("\t:\t");
    messages.push_back(marker == std::string::npos ? "<bad line: " + line + ">"
                                                   : line.substr(marker + 3));
    start = end + 2;
  }
  return messages;
}

TEST(ReportRunHostTest, WholeRunWithHostServicesUpToTheVerdict) {
  TempDir app;
  TempDir logs;
  TempDir scratch;
  const DateTime today{2024, 1, 31, 10, 0, 0};
  test::FakeClock clock(today);
  FakeLoop loop(clock);
  test::RecordingDialogs dialogs;
  test::RecordingReportWindow window;
  platform::MemoryRegistry registry;
  std::wstring log_folder = logs.folder();
  log_folder.pop_back();
  test::ImportRegFile(registry, FixtureWithLogFolder(log_folder));

  app.write(L"SupportPack.zip", "the package of the last run");
  app.write(L"SysReport.txt", "left by support");
  for (const wchar_t* name : {L"ExchangeAgent.log", L"SessionLog.txt", L"20240131.log",
                              L"SESS20240130.log", L"VSS29012024.log", L"VSS28012024.log"}) {
    logs.write(name, "a line of the backup client\r\n");
  }

  PackageVerdict verdict;
  {
    InFolder in_scratch(scratch.native());
    DBModule db;
    const ToolContext context{registry, dialogs, clock, loop, app.folder(), {}, Settings{}};
    ToolReportSteps steps(context, db, TwoSchedulesDatabase());
    ZipComponent xc;
    ReportRun run(steps, window, xc, clock, app.folder());
    verdict = run.Run();
  }

  EXPECT_EQ(window.wait_states, 1);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_GT(loop.waits, 0);  // the pause waited in the event loop
  const std::vector<std::string> expected_log = {"Starting SystemInfo..", "SystemInfo result: 0",
                                                 "SysInfo.txt not found", "KVSInfo completed",
                                                 "Files zipped successfully"};
  EXPECT_EQ(LogMessages(test::ReadAll(app.native() / "diag.log"), today), expected_log);
  EXPECT_EQ(verdict.Serial, L"00012345");
  EXPECT_TRUE(verdict.PackageUsable);
  EXPECT_FALSE(verdict.PackageTooLarge);

  const fs::path package = app.native() / "SupportPack.zip";
  test::ExpectPeersAccept(package);
  const auto names =
      test::ZipfileEntryNames(package, {{"RegInfo.txt", app.native() / "RegInfo.txt"}});
  const std::vector<std::string> expected_names = {
      "SysReport.txt",     "RegInfo.txt",  "Schedule.ini",     "SessionLog.txt",
      "ExchangeAgent.log", "20240131.log", "SESS20240130.log", "VSS29012024.log"};
  EXPECT_EQ(names, expected_names);
  EXPECT_NE(test::ReadAll(app.native() / "RegInfo.txt").find("> Serial = \"00012345\""),
            std::string::npos);
  EXPECT_NE(test::ReadAll(app.native() / "Schedule.ini").find("Schedules=2"), std::string::npos);
}

}  // namespace
}  // namespace quillon
