// The schedule export on Windows: the real DAO open (no Jet engine is
// registered under Wine, so it fails there and the run goes on), and the
// export written through the real WritePrivateProfileStringA from a
// recordset held in memory, compared with the same expected files as the
// host build.
#include "collectors/schedule_export.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "collectors/db_module.h"
#include "platform/ini_writer.h"
#include "tests/support/ini_cases.h"
#include "tests/support/memory_recordset.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine's INI writer trims the spaces around a value, which Windows keeps
// ("WindowsPassword1= "); under Wine the expected text is trimmed alike.
std::string AsWritten(const std::string& expected) {
  if (!UnderWine()) return expected;
  std::string result;
  std::size_t start = 0;
  while (start < expected.size()) {
    auto end = expected.find("\r\n", start);
    if (end == std::string::npos) end = expected.size();
    std::string line = expected.substr(start, end - start);
    const auto equals = line.find('=');
    if (equals != std::string::npos) {
      std::string value = line.substr(equals + 1);
      const auto first = value.find_first_not_of(' ');
      const auto last = value.find_last_not_of(' ');
      value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
      line = line.substr(0, equals + 1) + value;
    }
    result += line + "\r\n";
    start = end + 2;
  }
  return result;
}

std::string Expected(const std::wstring& name) {
  return test::ReadAll(
      test::NativeFromSystem(std::wstring(QR_FIXTURES_DIR) + L"\\schedules\\" + name));
}

std::wstring SharedFixture(const std::wstring& name) {
  return std::wstring(QR_SHARED_DIR) + L"\\fixtures\\backup-db\\" + name;
}

TEST(ScheduleExportWinTest, WithoutAJetEngineTheOpenFailsAndNoFileIsWritten) {
  if (!UnderWine()) GTEST_SKIP() << "a Jet engine may be registered on Windows";
  if (!fs::exists(test::NativeFromSystem(SharedFixture(L"two-schedules.mdb")))) {
    GTEST_SKIP() << "the Jet fixtures in ../shared/fixtures/backup-db are absent";
  }
  test::TempDir dir;
  DBModule db;
  EXPECT_FALSE(db.OpenBackupDB(L"zax", SharedFixture(L"two-schedules.mdb")));
  EXPECT_FALSE(db.OpenBackupDB(L"zax"));
  ExportSchedules(db, dir.folder());
  EXPECT_FALSE(fs::exists(dir.native() / "Schedule.ini"));
}

TEST(ScheduleExportWinTest, WritesTheExpectedFileThroughTheSystemsIniWriter) {
  test::TempDir dir;
  // Left by a run that died before its clean-up.
  dir.write(L"Schedule.ini", "[Schedule]\r\nSetName3=old\r\nSchedules=3\r\n");
  bool closed = false;
  ExportSchedules(std::make_unique<test::MemoryRecordset>(test::TwoSchedulesRows(), &closed),
                  dir.folder());
  EXPECT_TRUE(closed);
  EXPECT_EQ(test::ReadAll(dir.native() / "Schedule.ini"),
            AsWritten(Expected(L"two-schedules.ini")));
}

TEST(ScheduleExportWinTest, NullsTakeTheirReplacementValues) {
  test::TempDir dir;
  auto rows = test::TwoSchedulesRows();
  rows.resize(1);
  for (const wchar_t* column :
       {L"SizeLimit", L"PatchNumber", L"PatchThreshold", L"PatchMode", L"Shutdown",
        L"UseTaskScheduler", L"WindowsUserName", L"WindowsPassword", L"SchedulerFlags",
        L"FileSelection", L"PurgeDeleted"}) {
    rows[0][column] = platform::FieldValue::Null();
  }
  ExportSchedules(std::make_unique<test::MemoryRecordset>(rows, nullptr), dir.folder());
  const std::string written = test::ReadAll(dir.native() / "Schedule.ini");
  const std::string expected =
      "SessionQuota1=0\r\nRollForward1= \r\nThresholdSize1= \r\nPatchMode1= \r\nShutdown1= \r\n"
      "UseTaskScheduler1=0\r\nWindowsUserName1= \r\nWindowsPassword1= \r\nFlags1=001\r\n"
      "FileSelection1=0\r\nPurgeifDeleted1=0\r\nSchedules=1\r\n";
  EXPECT_NE(written.find(AsWritten(expected)), std::string::npos) << written;
}

TEST(ScheduleExportWinTest, ANullSetDateEndsTheExportAfterTheRowsFirstKeys) {
  test::TempDir dir;
  auto rows = test::TwoSchedulesRows();
  rows.push_back(rows[0]);
  rows[1][L"SetDate"] = platform::FieldValue::Null();
  bool closed = false;
  ExportSchedules(std::make_unique<test::MemoryRecordset>(rows, &closed), dir.folder());
  EXPECT_TRUE(closed);
  const std::string written = test::ReadAll(dir.native() / "Schedule.ini");
  const std::string expected = Expected(L"two-schedules.ini");
  const std::string through_row_two = expected.substr(0, expected.find("SetDate2="));
  EXPECT_EQ(written, AsWritten(through_row_two));
}

TEST(ScheduleExportWinTest, NoRowsWriteNoFile) {
  test::TempDir dir;
  ExportSchedules(std::make_unique<test::MemoryRecordset>(std::vector<test::MemoryRow>{}, nullptr),
                  dir.folder());
  EXPECT_FALSE(fs::exists(dir.native() / "Schedule.ini"));
}

class IniWriterWinTest : public testing::TestWithParam<test::IniCase> {};

TEST_P(IniWriterWinTest, FollowsTheWindowsRules) {
  const test::IniCase& c = GetParam();
  if (c.wine_differs && UnderWine()) GTEST_SKIP() << "Wine's INI writer differs from Windows here";
  test::RunIniCase(c);
}

INSTANTIATE_TEST_SUITE_P(Rules, IniWriterWinTest, testing::ValuesIn(test::IniWriterCases()),
                         [](const testing::TestParamInfo<test::IniCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace quillon
