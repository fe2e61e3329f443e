// The run up to the verdict on Windows: the real registry (a .reg fixture
// imported by regedit into a scratch HKEY_LOCAL_MACHINE), the real
// "cmd /c systeminfo", real files; the package checked by the real readers.
#include "app/report_run.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/tool_report_steps.h"
#include "platform/calendar.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_report_window.h"
#include "tests/support/registry_test_support.h"
#include "tests/support/secret_sentinels.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win32/registry_scratch.h"
#include "tests/support/win32/zip_peers_win.h"

namespace quillon {
namespace {
using test::TempDir;

using test::FakeLoop;

std::string SettingsFixture(const std::wstring& log_folder) {
  std::string text = test::ReadAll(
      test::NativeFromSystem(std::wstring(QR_FIXTURES_DIR) + L"\\report_run\\settings.reg"));
  std::string folder;
  for (char ch : platform::ToAnsi(log_folder)) {
    if (ch == '\\') folder += '\\';
    folder += ch;
  }
  text.replace(text.find("{LOGFOLDER}"), 11, folder);
  // The secrets of the masking tests, planted in the same tree.
  return text + test::PlantedSecretsReg();
}

std::vector<std::string> LogMessages(const std::string& log) {
  std::vector<std::string> messages;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = log.substr(start, end - start);
    const std::size_t marker = line.find("\t:\t");
    messages.push_back(marker == std::string::npos ? line : line.substr(marker + 3));
  }
  return messages;
}

TEST(ReportRunWin, RealRegistryCommandAndFilesUpToTheVerdict) {
  TempDir app;
  TempDir logs;
  test::ScratchLocalMachine scratch;
  std::wstring log_folder = logs.folder();
  log_folder.pop_back();  // the client stores it without a trailing backslash
  ASSERT_EQ(scratch.Import(SettingsFixture(log_folder)), 0);

  app.write(L"SupportPack.zip", "the package of the last run");
  for (const wchar_t* name : {L"SysStateOutput.log", L"ExchangeVssError.txt", L"20240130.log",
                              L"SESS20240131.log", L"VSS31012024.log", L"VSS28012024.log"}) {
    logs.write(name, "a line of the backup client\r\n");
  }

  const DateTime today{2024, 1, 31, 10, 0, 0};
  test::FakeClock clock(today);
  FakeLoop loop(clock);
  test::RecordingDialogs dialogs;
  test::RecordingReportWindow window;
  // The test prefix has no backup.mdb at the client's fixed path: the
  // database does not open and the package carries no Schedule.ini.
  DBModule db;
  const ToolContext context{
      platform::SystemRegistry(), dialogs, clock, loop, app.folder(), {}, Settings{}};
  ToolReportSteps steps(context, db);
  ZipComponent xc;
  const PackageVerdict verdict = ReportRun(steps, window, xc, clock, app.folder()).Run();

  // Wine's systeminfo writes nothing, but the file for its output is made.
  const std::vector<std::string> expected_log = {"Starting SystemInfo..",
                                                 "SystemInfo result: -1",
                                                 "SysInfo.txt exists",
                                                 "KVSInfo completed",
                                                 "RegInfo.txt: 13 secret value(s) masked",
                                                 "Files zipped successfully"};
  EXPECT_EQ(LogMessages(test::ReadAll(app.native() / "diag.log")), expected_log);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(verdict.Serial, L"00012345");
  EXPECT_TRUE(verdict.PackageUsable);
  EXPECT_FALSE(verdict.PackageTooLarge);

  const std::string listing = test::CheckWithPeers(app, app.file(L"SupportPack.zip"));
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = listing.substr(start, end - start);
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos && line.rfind("testzip", 0) != 0)
      names.push_back(line.substr(0, tab));
  }
  const std::vector<std::string> expected_names = {
      "SysInfo.txt",  "RegInfo.txt",      "SysStateOutput.log", "ExchangeVssError.txt",
      "20240130.log", "SESS20240131.log", "VSS31012024.log",    "Summary.txt",
      "diag.log",     "manifest.json"};
  EXPECT_EQ(names, expected_names) << listing;

  // Wine's real registry through the A entry points: no planted secret in
  // the package's entries or the folder, the ordinary values still shown.
  TempDir out;
  const std::wstring fixtures = QR_FIXTURES_DIR;
  const std::wstring tests = fixtures.substr(0, fixtures.rfind(L'\\'));
  const std::wstring script = test::UnixPath(tests + L"\\e2e\\find_sentinels.py");
  const std::wstring fixture =
      test::UnixPath(std::wstring(QR_FIXTURES_DIR) + L"\\secrets\\secrets.tsv");
  const std::string leaks =
      test::RunLinuxShell(L"/usr/bin/python3 '" + script + L"' '" + fixture + L"' --zip '" +
                              test::UnixPath(app.file(L"SupportPack.zip")) + L"' --dir '" +
                              test::UnixPath(app.folder()) + L"' --visible-in RegInfo.txt",
                          test::UnixPath(out.folder()) + L"/leaks.txt", out.file(L"leaks.txt"));
  EXPECT_NE(leaks.find("clean\nexit=0"), std::string::npos) << leaks;
  EXPECT_NE(test::ReadAll(app.native() / "RegInfo.txt").find("> Serial = \"00012345\""),
            std::string::npos);
}

}  // namespace
}  // namespace quillon
