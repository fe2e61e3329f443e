// The whole run up to the verdict with the host's services: the collectors,
// diag.log and the pause of the tool itself, an in-memory registry loaded
// from the same .reg fixture the Windows test imports, and real files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "app/report_run.h"
#include "app/tool_report_steps.h"
#include "platform/calendar.h"
#include "platform/text.h"
#include "tests/support/fake_clock.h"
#include "tests/support/jet_fixtures.h"
#include "tests/support/memory_registry.h"
#include "tests/support/posix/zip_peers.h"
#include "tests/support/recording_report_window.h"
#include "tests/support/reg_file.h"
#include "tests/support/registry_test_support.h"
#include "tests/support/secret_sentinels.h"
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
  // The old folder is stored in the initializer, before the body changes it; the destructor needs
  // that value to go back.
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(before_); }

 private:
  // An absolute path, so the way back does not depend on the folder that is current at the time.
  fs::path before_;
};

std::wstring TwoSchedulesDatabase() { return test::BackupDbFixture(L"two-schedules.mdb"); }

// The client's settings with the secrets of the masking tests planted.
std::string FixtureWithLogFolder(const std::wstring& log_folder) {
  std::string text =
      test::ReadAll(fs::path(QR_SOURCE_DIR_NATIVE) / "tests/fixtures/report_run/settings.reg") +
      test::PlantedSecretsReg();
  std::string folder;
  for (wchar_t ch : log_folder) {
    // A .reg file writes a backslash inside a string as two, so C:\Logs has to go in as C:\\Logs.
    // The cast below keeps one char per character, which suits only ASCII folder names.
    if (ch == L'\\')
      folder += "\\\\";
    else
      folder += static_cast<char>(ch);
  }
  // 11 is the length of "{LOGFOLDER}". Only the first occurrence is replaced, and a fixture
  // without the placeholder makes replace throw std::out_of_range.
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
    // Text after the last CRLF is not returned, so a message counts only once its line is
    // complete.
    if (end == std::string::npos) break;
    const std::string line = log.substr(start, end - start);
    EXPECT_EQ(line.rfind(date + "\t", 0), 0u) << line;
    // For a line ending in TAB : TAB "KVSInfo completed", adding 3 to the marker skips both tabs
    // and the colon and leaves the message alone. A line without the marker is returned as a bad
    // line, so the caller's comparison fails and shows its text.
    const std::size_t marker = line.find("\t:\t");
    messages.push_back(marker == std::string::npos ? "<bad line: " + line + ">"
                                                   : line.substr(marker + 3));
    start = end + 2;
  }
  return messages;
}

// An entry of the archive, read by Python's zipfile.
std::string ZipEntry(const fs::path& archive, const std::string& name) {
  // Writing to sys.stdout.buffer passes the entry's bytes on without decoding or newline
  // translation. A name that is not in the archive raises an exception in Python, which the exit
  // code below reports.
  const auto result = test::RunCommand(
      "python3 -c 'import sys, zipfile; "
      "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' " +
      test::ShellQuote(archive.string()) + " " + test::ShellQuote(name));
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return result.output;
}

// Files and registry values are planted first, then ReportRun drives the real steps in an inner
// block, and the log, verdict, package, manifest and secrets are checked against what was planted.
// The fixed date matters throughout, because the dated log names and the expected diag.log lines
// depend on it.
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
  // Drops the trailing separator, so the registry value names the folder without one.
  log_folder.pop_back();
  test::ImportRegFile(registry, FixtureWithLogFolder(log_folder));

  // A package from an earlier run is already there; the entry checks further down pass only if
  // this run replaces it.
  app.write(L"SupportPack.zip", "the package of the last run");
  app.write(L"SysReport.txt", "left by support");
  // With the clock at 31 January 2024, the dated names are today, one day back, two days back and
  // three days back. The last, VSS28012024.log, must stay out of the package and the manifest.
  for (const wchar_t* name : {L"ExchangeAgent.log", L"SessionLog.txt", L"20240131.log",
                              L"SESS20240130.log", L"VSS29012024.log", L"VSS28012024.log"}) {
    logs.write(name, "a line of the backup client\r\n");
  }

  PackageVerdict verdict;
  {
    // Declared first in the block, so it is destroyed last and the current folder is restored only
    // after the run's objects are gone. The scratch folder lives outside the block and is still
    // there at that point.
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
  // The command reports 0 although there is no cmd, so the failed collection shows only in the
  // "not found" line after it. The run still goes on to a usable package.
  const std::vector<std::string> expected_log = {"Starting SystemInfo..",
                                                 "SystemInfo result: 0",
                                                 "SysInfo.txt not found",
                                                 "KVSInfo completed",
                                                 "RegInfo.txt: 13 secret value(s) masked",
                                                 "Files zipped successfully"};
  EXPECT_EQ(LogMessages(test::ReadAll(app.native() / "diag.log"), today), expected_log);
  EXPECT_EQ(verdict.Serial, L"00012345");
  EXPECT_TRUE(verdict.PackageUsable);
  EXPECT_FALSE(verdict.PackageTooLarge);

  const fs::path package = app.native() / "SupportPack.zip";
  test::ExpectPeersAccept(package);
  const auto names =
      test::ZipfileEntryNames(package, {{"RegInfo.txt", app.native() / "RegInfo.txt"}});
  // The comparison includes the order: manifest.json comes last, after diag.log. SysInfo.txt is
  // missing because it was not produced.
  const std::vector<std::string> expected_names = {
      "SysReport.txt",     "RegInfo.txt",  "Schedule.ini",     "SessionLog.txt",
      "ExchangeAgent.log", "20240131.log", "SESS20240130.log", "VSS29012024.log",
      "Summary.txt",       "diag.log",     "manifest.json"};
  EXPECT_EQ(names, expected_names);

  // The manifest: the host's "systeminfo" (no cmd) did not start; the
  // two optional logs are absent; the masked values are named.
  const auto manifest = nlohmann::json::parse(ZipEntry(package, "manifest.json"));
  EXPECT_EQ(manifest["format"], "quillon-manifest/1");
  EXPECT_EQ(manifest["serial"], "00012345");
  EXPECT_EQ(manifest["schedules"], 2);
  // A map makes the comparison independent of the manifest's order. A name listed twice would
  // appear once, with its last status.
  std::map<std::string, std::string> status;
  for (const auto& item : manifest["items"]) {
    status[item["name"].get<std::string>()] = item["status"].get<std::string>();
  }
  // A file that should have been produced is "failed", while an optional log that does not exist
  // is "absent". The ten "ok" items and manifest.json, which does not list itself, make up the
  // eleven entries of the package.
  const std::map<std::string, std::string> expected_status = {{"SysReport.txt", "ok"},
                                                              {"SysInfo.txt", "failed"},
                                                              {"RegInfo.txt", "ok"},
                                                              {"Schedule.ini", "ok"},
                                                              {"SessionLog.txt", "ok"},
                                                              {"SysStateOutput.log", "absent"},
                                                              {"ExchangeVssError.txt", "absent"},
                                                              {"ExchangeAgent.log", "ok"},
                                                              {"20240131.log", "ok"},
                                                              {"SESS20240130.log", "ok"},
                                                              {"VSS29012024.log", "ok"},
                                                              {"Summary.txt", "ok"},
                                                              {"diag.log", "ok"}};
  EXPECT_EQ(status, expected_status);
  // Must agree with the 13 masked values that diag.log reports above.
  EXPECT_EQ(manifest["masked"].size(), 13u);
  const std::vector<std::string> masked = manifest["masked"];
  // Samples of the 13: a plain value, one in a deeper key with its name partly in capitals, and
  // the default value of a key, written as (Default).
  for (const char* path :
       {"Vaultline\\Proxy\\ProxyPassword", "Vaultline\\Accounts\\Nested\\Deeper\\backupPASSWORD",
        "Vaultline\\Accounts\\SessionToken\\(Default)"}) {
    EXPECT_NE(std::find(masked.begin(), masked.end(),
                        std::string("HKEY_LOCAL_MACHINE\\Software\\Corvane\\") + path),
              masked.end())
        << path;
  }
  // The packaged copy of the log must already hold the lines written by the collectors.
  EXPECT_NE(ZipEntry(package, "diag.log").find("KVSInfo completed"), std::string::npos);

  // No planted secret anywhere: the archive's entries, the folder's files.
  const auto leaks =
      test::RunCommand("python3 " + test::ShellQuote(test::FindSentinelsScript()) + " " +
                       test::ShellQuote(test::SecretsFixtureNative()) + " --zip " +
                       test::ShellQuote(package.string()) + " --dir " +
                       test::ShellQuote(app.native().string()) + " --visible-in RegInfo.txt");
  EXPECT_EQ(leaks.exit_code, 0) << leaks.output;
  // Masking must leave ordinary values readable, such as the serial that the verdict and the
  // manifest also carry.
  EXPECT_NE(test::ReadAll(app.native() / "RegInfo.txt").find("> Serial = \"00012345\""),
            std::string::npos);
  // Matches the two-schedule database given to the steps and the count in the manifest.
  EXPECT_NE(test::ReadAll(app.native() / "Schedule.ini").find("Schedules=2"), std::string::npos);
}

}  // namespace
}  // namespace quillon
