/*
 * Runs the whole report sequence against recorded steps, a recorded window and a fixed clock, but
 * with real files in scratch folders, and checks the zip it leaves and the verdict on it. Steps
 * and window append to one shared event list, so the order of calls can be compared across both,
 * and the log lines are filtered out of that same list. A test first sets the steps' answers and
 * writes the input files, then runs, then reads events, verdict and archive. The judging by result
 * and size is also tested directly, without files.
 */
#include "app/report_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "tests/support/posix/zip_peers.h"
#include "tests/support/recording_report_steps.h"
#include "tests/support/recording_report_window.h"
#include "tests/support/registry_test_support.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

// The dated log names are chosen against this day: with 31 January as today, 20240129 is two days
// back and packed, 20240128 is three days back and left out.
constexpr DateTime kToday{2024, 1, 31, 10, 0, 0};
const std::wstring kKey = L"Software\\Corvane\\Vaultline\\Settings";

class ReportRunTest : public ::testing::Test {
 protected:
  // The steps and the window get the same event list; a test that compares indexes in events_
  // relies on nothing else writing to it.
  ReportRunTest() : steps_(events_, app_.folder()), window_(&events_), clock_(kToday) {
    // Notes an old package still there when the wait state shows.
    window_.on_wait_state = [this] {
      if (platform::FileExists(app_.file(L"SupportPack.zip"))) {
        events_.push_back(L"old package present");
      }
    };
  }

  // Builds a new ReportRun for each call. A test that has to set a hook on the run before it
  // starts builds its own instead.
  PackageVerdict Run() {
    ReportRun run(steps_, window_, xc_, clock_, app_.folder());
    return run.Run();
  }
  std::vector<std::wstring> Logs() const { return test::LoggedLines(events_); }
  std::vector<std::string> EntryNames() const {
    return test::ZipfileEntryNames(app_.native() / "SupportPack.zip");
  }

  // Members are constructed in this order, whatever the initializer list says: app_ and events_
  // have to stay above steps_ and window_, which are built from them.
  TempDir app_;
  TempDir logs_;
  std::vector<std::wstring> events_;
  test::RecordingReportSteps steps_;
  test::RecordingReportWindow window_;
  test::FakeClock clock_;
  ZipComponent xc_;
};

TEST_F(ReportRunTest, StepsRunInOrderAndPackEveryFileInPackingOrder) {
  app_.write(L"SysReport.txt", "left by support");
  // The expected events hold no "old package present", which shows that the old package is deleted
  // before the wait state appears.
  app_.write(L"SupportPack.zip", "the package of an earlier run");
  // Written in another order than the packing order, so the order in the archive cannot come from
  // the order of creation.
  for (const wchar_t* name : {L"ExchangeAgent.log", L"SessionLog.txt", L"SysStateOutput.log",
                              L"ExchangeVssError.txt", L"VSS31012024.log", L"SESS20240130.log",
                              L"20240129.log", L"20240128.log", L"VSS29012024.log"}) {
    logs_.write(name, "a line of the backup client\r\n");
  }
  std::wstring log_folder = logs_.folder();
  log_folder.pop_back();  // as the client stores it: no trailing backslash
  steps_.registry = {{L"Serial", L"00012345"}, {L"LogFolder", log_folder}};

  const PackageVerdict verdict = Run();

  const std::wstring command = L"cmd /c systeminfo > " + app_.folder() + L"SysInfo.txt";
  const std::vector<std::wstring> expected = {
      L"wait state",
      L"OpenBackupDB",
      L"ExportSchedules",
      L"log Starting SystemInfo..",
      L"ShellWait " + command,
      L"log SystemInfo result: -1",
      L"log SysInfo.txt exists",
      L"KVSInfo",
      L"log KVSInfo completed",
      L"Pause 3",
      L"GetRegString " + kKey + L"|Serial|00000000",
      L"GetRegString " + kKey + L"|LogFolder|",
      L"read ticket",  // for the package's list of contents
      L"log Files zipped successfully",
  };
  // The whole list is compared, so an additional, missing or swapped step fails the test, not only
  // a wrong one.
  EXPECT_EQ(events_, expected);
  EXPECT_EQ(verdict.Serial, L"00012345");
  EXPECT_TRUE(verdict.PackageUsable);
  EXPECT_FALSE(verdict.PackageTooLarge);

  test::ExpectPeersAccept(app_.native() / "SupportPack.zip");
  // The dated log of three days ago (20240128) is not taken.
  const std::vector<std::string> packing_order = {
      "SysReport.txt",  "SysInfo.txt",        "RegInfo.txt",          "Schedule.ini",
      "SessionLog.txt", "SysStateOutput.log", "ExchangeVssError.txt", "ExchangeAgent.log",
      "20240129.log",   "SESS20240130.log",   "VSS31012024.log",      "VSS29012024.log",
      "Summary.txt",    "manifest.json"};
  // Not const, because the two VSS logs may come either way round and are put in one order below.
  // Fourteen names are expected, with these two at indexes 10 and 11; the size is compared first
  // so that neither index can run past the end.
  auto names = EntryNames();
  // The two VSS logs come in listing order.
  if (names.size() == packing_order.size() && names[10] == "VSS29012024.log") {
    std::swap(names[10], names[11]);
  }
  EXPECT_EQ(names, packing_order);
  // The lists of contents travel only inside a usable package.
  EXPECT_FALSE(fs::exists(app_.native() / "manifest.json"));
  EXPECT_FALSE(fs::exists(app_.native() / "Summary.txt"));
  // Work files stay for the mail step; SysReport.txt is never deleted.
  EXPECT_TRUE(fs::exists(app_.native() / "SysReport.txt"));
}

// The registry stays empty here as well, so the run falls back to serial 00000000 and to the
// application folder for the logs. The one log there is still packed, with the two lists of
// contents.
TEST_F(ReportRunTest, FailedStepsAreLoggedAndTheRunGoesOn) {
  steps_.database_opens = false;
  steps_.command_starts = false;
  steps_.kvsinfo_fails = true;
  app_.write(L"20240131.log", "the log folder defaults to the application folder");

  const PackageVerdict verdict = Run();

  EXPECT_EQ(events_[1], L"OpenBackupDB");
  // ExportSchedules would stand at this index; a database that does not open skips it.
  EXPECT_EQ(events_[2], L"log Starting SystemInfo..");
  // A command that does not start is logged with result 0, where the started one gave -1. "KVSInfo
  // completed" is logged even though that step failed.
  const std::vector<std::wstring> logs = {L"Starting SystemInfo..", L"SystemInfo result: 0",
                                          L"SysInfo.txt not found", L"KVSInfo completed",
                                          L"Files zipped successfully"};
  EXPECT_EQ(Logs(), logs);
  EXPECT_EQ(verdict.Serial, L"00000000");
  EXPECT_TRUE(verdict.PackageUsable);
  const std::vector<std::string> names = {"20240131.log", "Summary.txt", "manifest.json"};
  EXPECT_EQ(EntryNames(), names);
}

// Damage between writing and mailing (a writer fault, a full disk, a
// scanner that rewrote the file): the read-back finds it, the package is
// treated as not made, and the single files go with their lists of contents.
TEST_F(ReportRunTest, ArchiveDamagedAfterWritingIsNotMailed) {
  app_.write(L"20240131.log", test::LogLikeText(64 * 1024));
  // Built here and not through the fixture's Run(), because the hook must be set before the run
  // starts.
  ReportRun run(steps_, window_, xc_, clock_, app_.folder());
  run.after_archive_written = [](const std::wstring& archive) {
    std::string bytes = test::ReadAll(test::NativeFromSystem(archive));
    // Flips a single bit and keeps the length, so the file's size gives no hint and only reading
    // the contents back can find the damage.
    bytes[bytes.size() / 3] ^= 0x20;
    platform::WriteFileBytes(archive, bytes, platform::WriteMode::Truncate);
  };

  const PackageVerdict verdict = run.Run();

  const auto logs = Logs();
  // Keeps the index size() - 2 below from wrapping round when fewer than two lines were logged.
  ASSERT_GE(logs.size(), 2u);
  // The writer itself succeeded, so its line still comes first; the failed check adds a second
  // line after it.
  EXPECT_EQ(logs[logs.size() - 2], L"Files zipped successfully");
  EXPECT_TRUE(logs.back().starts_with(L"Package check failed: entry ")) << logs.back();
  EXPECT_FALSE(verdict.PackageUsable);
  EXPECT_FALSE(verdict.PackageTooLarge);
  EXPECT_TRUE(fs::exists(app_.native() / "manifest.json"));
  EXPECT_TRUE(fs::exists(app_.native() / "Summary.txt"));
}

TEST_F(ReportRunTest, NothingToPackIsAZipError) {
  steps_.database_opens = false;
  steps_.command_starts = false;
  steps_.kvsinfo_fails = true;
  // The value exists but is empty, which is a different case from a missing one: only a missing
  // serial becomes 00000000.
  steps_.registry = {{L"Serial", L""}};

  const PackageVerdict verdict = Run();

  EXPECT_EQ(Logs().back(), L"Zip err: 1");
  EXPECT_EQ(verdict.Serial, L"");  // an empty stored serial is not the default
  EXPECT_FALSE(verdict.PackageUsable);
  EXPECT_FALSE(verdict.PackageTooLarge);
  EXPECT_FALSE(fs::exists(app_.native() / "SupportPack.zip"));
}

// The old file is still there with a readable size after the run, yet the verdict must not be
// drawn from it: both flags stay false, its bytes are unchanged and no temporary file is left
// behind.
TEST_F(ReportRunTest, ReadOnlyOldPackageIsNeitherReplacedNorJudged) {
  const std::string old_bytes = "a package that could not be deleted";
  app_.write(L"SupportPack.zip", old_bytes);
  test::MakeReadOnly(app_.native() / "SupportPack.zip");

  const PackageVerdict verdict = Run();

  EXPECT_EQ(events_[0], L"wait state");
  EXPECT_EQ(events_[1], L"old package present");
  EXPECT_EQ(Logs().back(), L"Zip err: 2");
  EXPECT_FALSE(verdict.PackageUsable);
  EXPECT_FALSE(verdict.PackageTooLarge);
  EXPECT_EQ(test::ReadAll(app_.native() / "SupportPack.zip"), old_bytes);
  EXPECT_FALSE(fs::exists(app_.native() / "SupportPack.zip.tmp"));
}

TEST(PackageVerdictTest, JudgedByZipResultAndSize) {
  struct Case {
    ZipResult zip_result;
    std::optional<std::uint64_t> size;
    bool usable;
    bool too_large;
  };
  // The limit is 10 * 1024 * 1024 = 10485760 bytes. The size 0x100000001 cut to 32 bits would be 1
  // and pass as usable. The failed results carry a size of 100, well under the limit, so there it
  // is the result alone that decides.
  const Case cases[] = {
      {ZipResult::Ok, 5 * 1024 * 1024, true, false},
      {ZipResult::Ok, 10485760, true, false},  // exactly the limit is accepted
      {ZipResult::Ok, 10485761, false, true},
      {ZipResult::Ok, 0x100000000ull + 1, false, true},  // sizes are read as 64 bits
      {ZipResult::Ok, std::nullopt, false, false},       // a size that cannot be read
      {ZipResult::InputUnreadable, 100, false, false},
      {static_cast<ZipResult>(-1), 100, false, false},  // a code no writer gives
  };
  for (const auto& c : cases) {
    const PackageVerdict verdict = JudgePackage(c.zip_result, c.size);
    EXPECT_EQ(verdict.PackageUsable, c.usable)
        << static_cast<int>(c.zip_result) << " " << c.size.value_or(0);
    EXPECT_EQ(verdict.PackageTooLarge, c.too_large)
        << static_cast<int>(c.zip_result) << " " << c.size.value_or(0);
  }
}

}  // namespace
}  // namespace quillon
