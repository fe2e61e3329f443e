// The schedule export on Windows: the Jet fixtures read by the project's own
// reader, their values made text by the system's VariantChangeTypeEx and
// written in one pass, compared with the same expected files as the host
// build and with what the system's own WritePrivateProfileStringA leaves
// when it is given the same keys one by one; a file the reader refuses goes
// to DAO (which has no engine under Wine, so the open fails there and no
// file is written).
#include "collectors/schedule_export.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "collectors/db_module.h"
#include "collectors/ini_file_writer.h"
#include "platform/text.h"
#include "tests/support/ini_cases.h"
#include "tests/support/jet_fixtures.h"
#include "tests/support/memory_schedule_records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win32/under_wine.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

using test::UnderWine;

// Wine's INI writer trims the spaces around a value, which Windows keeps
// ("WindowsPassword1= "); under Wine the text expected of the system's
// writer is trimmed alike.
std::string AsTheSystemWrites(const std::string& expected) {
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

std::string ReadFile(const std::wstring& path) {
  return test::ReadAll(test::NativeFromSystem(path));
}

// The keys of an expected file ("[Schedule]" and then key=value lines),
// handed one by one to the system's writer for a new file at path.
void WriteKeyByKey(const std::string& expected, const std::wstring& path,
                   std::size_t max_lines = std::string::npos) {
  const std::string ansi_path = platform::ToAnsi(path);
  std::size_t start = expected.find("\r\n") + 2;
  for (std::size_t lines = 0; start < expected.size() && lines < max_lines; ++lines) {
    const std::size_t end = expected.find("\r\n", start);
    const std::string line = expected.substr(start, end - start);
    const std::size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    ASSERT_TRUE(WritePrivateProfileStringA("Schedule", line.substr(0, equals).c_str(),
                                           line.substr(equals + 1).c_str(), ansi_path.c_str()));
    start = end + 2;
  }
}

// The first lines of an INI file (the section line and max_lines keys).
std::string Head(const std::string& ini, std::size_t max_lines) {
  std::size_t end = 0;
  for (std::size_t lines = 0; lines <= max_lines && end != std::string::npos; ++lines) {
    end = ini.find("\r\n", end);
    if (end != std::string::npos) end += 2;
  }
  return ini.substr(0, end);
}

struct FixtureCase {
  const char* name;
  const wchar_t* database;
  const wchar_t* expected;
  // Wine's writer rewrites the whole file for every key: for many.mdb's
  // 11,501 keys that takes minutes, so it is given the first 20 rows.
  std::size_t system_writer_lines = std::string::npos;
};

void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.name; }

class ScheduleExportFixtureWinTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(ScheduleExportFixtureWinTest, WritesWhatTheSystemsWriterWritesKeyByKey) {
  const FixtureCase& c = GetParam();
  test::TempDir dir;
  DBModule db;
  ASSERT_TRUE(db.OpenBackupDB(L"zax", test::BackupDbFixture(c.database)));
  EXPECT_EQ(db.LastOpen().reader, jet::OpenResult::Ok);
  EXPECT_FALSE(db.LastOpen().engine_tried);
  ExportSchedules(db, dir.folder());
  const std::string written = test::ReadAll(dir.native() / "Schedule.ini");
  if (c.expected == nullptr) {
    EXPECT_EQ(written, "<missing>");
    return;
  }
  const std::string expected = Expected(c.expected);
  EXPECT_EQ(written, expected);

  const std::wstring by_key = dir.file(L"KeyByKey.ini");
  WriteKeyByKey(expected, by_key, c.system_writer_lines);
  EXPECT_EQ(AsTheSystemWrites(Head(written, c.system_writer_lines)), ReadFile(by_key));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ScheduleExportFixtureWinTest,
    testing::Values(FixtureCase{"TwoSchedules", L"two-schedules.mdb", L"two-schedules.ini"},
                    FixtureCase{"NoPassword", L"no-password.mdb", L"two-schedules.ini"},
                    FixtureCase{"Nulls", L"nulls.mdb", L"nulls.ini"},
                    FixtureCase{"NullSetDate", L"null-setdate.mdb", L"null-setdate.ini"},
                    FixtureCase{"Orphan", L"orphan.mdb", L"orphan.ini"},
                    FixtureCase{"NoRows", L"empty.mdb", nullptr},
                    FixtureCase{"FiveHundredRows", L"many.mdb", L"many.ini", 20 * 23}),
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

TEST(ScheduleExportWinTest, ReplacesAScheduleIniLeftByAnEarlierRun) {
  test::TempDir dir;
  // Left by a run that died before its clean-up.
  dir.write(L"Schedule.ini", "[Schedule]\r\nSetName3=old\r\nSchedules=3\r\n");
  bool closed = false;
  ExportSchedules(std::make_unique<test::MemoryScheduleRecords>(test::TwoSchedulesRows(), &closed),
                  dir.folder());
  EXPECT_TRUE(closed);
  EXPECT_EQ(test::ReadAll(dir.native() / "Schedule.ini"), Expected(L"two-schedules.ini"));
}

TEST(ScheduleExportWinTest, NullsTakeTheirReplacementValues) {
  test::TempDir dir;
  auto rows = test::TwoSchedulesRows();
  rows.resize(1);
  using C = jet::ScheduleColumn;
  for (const C column : {C::SizeLimit, C::PatchNumber, C::PatchThreshold, C::PatchMode, C::Shutdown,
                         C::UseTaskScheduler, C::WindowsUserName, C::SchedulerFlags,
                         C::FileSelection, C::PurgeDeleted}) {
    rows[0][column] = jet::JetField::Null();
  }
  ExportSchedules(std::make_unique<test::MemoryScheduleRecords>(rows, nullptr), dir.folder());
  const std::string written = test::ReadAll(dir.native() / "Schedule.ini");
  const std::string expected =
      "SessionQuota1=0\r\nRollForward1= \r\nThresholdSize1= \r\nPatchMode1= \r\nShutdown1= \r\n"
      "UseTaskScheduler1=0\r\nWindowsUserName1= \r\nWindowsPassword1= \r\nFlags1=001\r\n"
      "FileSelection1=0\r\nPurgeifDeleted1=0\r\nSchedules=1\r\n";
  EXPECT_NE(written.find(expected), std::string::npos) << written;
}

TEST(ScheduleExportWinTest, ANullSetDateEndsTheExportAfterTheRowsFirstKeys) {
  test::TempDir dir;
  auto rows = test::TwoSchedulesRows();
  rows.push_back(rows[0]);
  rows[1][jet::ScheduleColumn::SetDate] = jet::JetField::Null();
  bool closed = false;
  ExportSchedules(std::make_unique<test::MemoryScheduleRecords>(rows, &closed), dir.folder());
  EXPECT_TRUE(closed);
  const std::string written = test::ReadAll(dir.native() / "Schedule.ini");
  const std::string expected = Expected(L"two-schedules.ini");
  const std::string through_row_two = expected.substr(0, expected.find("SetDate2="));
  EXPECT_EQ(written, through_row_two);
}

TEST(ScheduleExportWinTest, NoRowsWriteNoFile) {
  test::TempDir dir;
  ExportSchedules(
      std::make_unique<test::MemoryScheduleRecords>(std::vector<test::MemoryRow>{}, nullptr),
      dir.folder());
  EXPECT_FALSE(fs::exists(dir.native() / "Schedule.ini"));
}

// A file held open without sharing (a scanner, a backup agent) where the
// export writes: no Schedule.ini, no temporary file left, and an old
// Schedule.ini is gone too.
TEST(ScheduleExportWinTest, AFileHeldOpenWithoutSharingLeavesNoScheduleIni) {
  test::TempDir dir;
  dir.write(L"Schedule.ini", "[Schedule]\r\nSetName3=old\r\nSchedules=3\r\n");
  const std::wstring held = dir.write(L"Schedule.ini.tmp", "held");
  HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  DBModule db;
  ASSERT_TRUE(db.OpenBackupDB(L"zax", test::BackupDbFixture(L"two-schedules.mdb")));
  ExportSchedules(db, dir.folder());
  EXPECT_EQ(GetFileAttributesW(dir.file(L"Schedule.ini").c_str()), INVALID_FILE_ATTRIBUTES);
  CloseHandle(holder);
  EXPECT_EQ(test::ReadAll(dir.native() / "Schedule.ini.tmp"), "held");
}

class IniWriterWinTest : public testing::TestWithParam<test::IniCase> {};

// The one-pass writer writes the case's bytes; the system's writer, given
// the same keys one by one, writes what the case says of it: on Windows the
// same bytes unless the case names others, under Wine 8 what Wine's writer
// leaves where it differs from Windows. Both are checked: a case never
// passes without a comparison.
TEST_P(IniWriterWinTest, WritesWhatTheSystemsWriterWritesKeyByKey) {
  const test::IniCase& c = GetParam();
  test::RunIniCase(c);
  test::TempDir dir;
  const std::wstring path = dir.file(L"system.ini");
  for (const test::IniWrite& write : c.writes) {
    EXPECT_TRUE(WritePrivateProfileStringA(
        platform::ToAnsi(write.section).c_str(), platform::ToAnsi(write.key).c_str(),
        platform::ToAnsi(write.value).c_str(), platform::ToAnsi(path).c_str()));
  }
  const std::string on_windows = c.system_on_windows.value_or(c.after);
  const std::string system = UnderWine() ? c.system_under_wine.value_or(on_windows) : on_windows;
  EXPECT_EQ(ReadFile(path), system);
}

INSTANTIATE_TEST_SUITE_P(Rules, IniWriterWinTest, testing::ValuesIn(test::IniWriterCases()),
                         [](const testing::TestParamInfo<test::IniCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The one difference between the file written here and Wine's writer that
// the export meets: Wine trims the blanks around a value, which Windows
// keeps, so WindowsPassword1 stays one space here as on Windows.
TEST(IniWriterWinTest, WineTrimsTheBlanksAroundAValue) {
  test::TempDir dir;
  const std::wstring path = dir.file(L"system.ini");
  ASSERT_TRUE(WritePrivateProfileStringA("Schedule", "WindowsPassword1", " ",
                                         platform::ToAnsi(path).c_str()));
  IniFileWriter ini;
  ini.WriteINI(L"Schedule", L"WindowsPassword1", L" ", dir.file(L"one-pass.ini"));
  ASSERT_TRUE(ini.WriteFile());
  EXPECT_EQ(ReadFile(dir.file(L"one-pass.ini")), "[Schedule]\r\nWindowsPassword1= \r\n");
  EXPECT_EQ(ReadFile(path), UnderWine() ? "[Schedule]\r\nWindowsPassword1=\r\n"
                                        : "[Schedule]\r\nWindowsPassword1= \r\n");
}

}  // namespace
}  // namespace quillon
