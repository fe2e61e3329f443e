// The schedule export on Windows: the Jet fixtures read by the project's own
// reader, their values made text by the system's VariantChangeTypeEx and
// written through the real WritePrivateProfileStringA, compared with the same
// expected files as the host build; a file the reader refuses goes to DAO
// (which has no engine under Wine, so the open fails there and no file is
// written).
#include "collectors/schedule_export.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "collectors/db_module.h"
#include "platform/ini_writer.h"
#include "tests/support/ini_cases.h"
#include "tests/support/jet_fixtures.h"
#include "tests/support/memory_schedule_records.h"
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

struct FixtureCase {
  const char* name;
  const wchar_t* database;
  const wchar_t* expected;
};

void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.name; }

class ScheduleExportFixtureWinTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(ScheduleExportFixtureWinTest, WritesWhatTheHostWrites) {
  const FixtureCase& c = GetParam();
  test::TempDir dir;
  DBModule db;
  ASSERT_TRUE(db.OpenBackupDB(L"zax", test::BackupDbFixture(c.database)));
  EXPECT_EQ(db.LastOpen().reader, jet::OpenResult::Ok);
  EXPECT_FALSE(db.LastOpen().engine_tried);
  ExportSchedules(db, dir.folder());
  EXPECT_EQ(test::ReadAll(dir.native() / "Schedule.ini"), AsWritten(Expected(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ScheduleExportFixtureWinTest,
    testing::Values(FixtureCase{"TwoSchedules", L"two-schedules.mdb", L"two-schedules.ini"},
                    FixtureCase{"Nulls", L"nulls.mdb", L"nulls.ini"},
                    FixtureCase{"NullSetDate", L"null-setdate.mdb", L"null-setdate.ini"},
                    // many.mdb is left to the host: Wine's INI writer takes
                    // over a minute for its 11,501 keys.
                    FixtureCase{"Orphan", L"orphan.mdb", L"orphan.ini"}),
    [](const testing::TestParamInfo<FixtureCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(ScheduleExportWinTest, ARefusedFileGoesToTheEngine) {
  test::TempDir dir;
  std::string bytes = test::BackupDbBytes(L"two-schedules.mdb");
  bytes[0x14] = 0;  // a Jet 3 file to the reader
  const std::wstring path = dir.write(L"backup.mdb", bytes);
  DBModule db;
  const bool opened = db.OpenBackupDB(L"zax", path);
  EXPECT_EQ(db.LastOpen().reader, jet::OpenResult::Unsupported);
  EXPECT_TRUE(db.LastOpen().engine_tried);
  if (UnderWine()) {
    // No Jet engine is registered under Wine: the run goes on without a file.
    EXPECT_FALSE(opened);
    ExportSchedules(db, dir.folder());
    EXPECT_FALSE(fs::exists(dir.native() / "Schedule.ini"));
  }
}

TEST(ScheduleExportWinTest, AWrongPasswordOrAMissingFileNeverGoesToTheEngine) {
  test::TempDir dir;
  DBModule db;
  EXPECT_FALSE(db.OpenBackupDB(L"zax", test::BackupDbFixture(L"wrong-password.mdb")));
  EXPECT_EQ(db.LastOpen().reader, jet::OpenResult::WrongPassword);
  EXPECT_FALSE(db.LastOpen().engine_tried);
  EXPECT_FALSE(db.OpenBackupDB(L"zax", dir.file(L"backup.mdb")));
  EXPECT_EQ(db.LastOpen().reader, jet::OpenResult::CannotOpen);
  EXPECT_FALSE(db.LastOpen().engine_tried);
  ExportSchedules(db, dir.folder());
  EXPECT_FALSE(fs::exists(dir.native() / "Schedule.ini"));
}

TEST(ScheduleExportWinTest, WritesTheExpectedFileThroughTheSystemsIniWriter) {
  test::TempDir dir;
  // Left by a run that died before its clean-up.
  dir.write(L"Schedule.ini", "[Schedule]\r\nSetName3=old\r\nSchedules=3\r\n");
  bool closed = false;
  ExportSchedules(std::make_unique<test::MemoryScheduleRecords>(test::TwoSchedulesRows(), &closed),
                  dir.folder());
  EXPECT_TRUE(closed);
  EXPECT_EQ(test::ReadAll(dir.native() / "Schedule.ini"),
            AsWritten(Expected(L"two-schedules.ini")));
}

TEST(ScheduleExportWinTest, NullsTakeTheirReplacementValues) {
  test::TempDir dir;
  auto rows = test::TwoSchedulesRows();
  rows.resize(1);
  using C = platform::ScheduleColumn;
  for (const C column : {C::SizeLimit, C::PatchNumber, C::PatchThreshold, C::PatchMode, C::Shutdown,
                         C::UseTaskScheduler, C::WindowsUserName, C::SchedulerFlags,
                         C::FileSelection, C::PurgeDeleted}) {
    rows[0][column] = platform::JetField::Null();
  }
  ExportSchedules(std::make_unique<test::MemoryScheduleRecords>(rows, nullptr), dir.folder());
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
  rows[1][platform::ScheduleColumn::SetDate] = platform::JetField::Null();
  bool closed = false;
  ExportSchedules(std::make_unique<test::MemoryScheduleRecords>(rows, &closed), dir.folder());
  EXPECT_TRUE(closed);
  const std::string written = test::ReadAll(dir.native() / "Schedule.ini");
  const std::string expected = Expected(L"two-schedules.ini");
  const std::string through_row_two = expected.substr(0, expected.find("SetDate2="));
  EXPECT_EQ(written, AsWritten(through_row_two));
}

TEST(ScheduleExportWinTest, NoRowsWriteNoFile) {
  test::TempDir dir;
  ExportSchedules(
      std::make_unique<test::MemoryScheduleRecords>(std::vector<test::MemoryRow>{}, nullptr),
      dir.folder());
  EXPECT_FALSE(fs::exists(dir.native() / "Schedule.ini"));
}

class IniWriterWinTest : public testing::TestWithParam<test::IniCase> {};

TEST_P(IniWriterWinTest, FollowsTheWindowsRules) { test::RunIniCase(GetParam()); }

// The cases this system's writer follows: under Wine, those where Wine's
// writer differs from Windows are left to the host's writer, which follows
// the Windows rules.
std::vector<test::IniCase> CasesOfThisWriter() {
  std::vector<test::IniCase> cases;
  for (const test::IniCase& c : test::IniWriterCases()) {
    if (!(c.wine_differs && UnderWine())) cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rules, IniWriterWinTest, testing::ValuesIn(CasesOfThisWriter()),
                         [](const testing::TestParamInfo<test::IniCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace quillon
