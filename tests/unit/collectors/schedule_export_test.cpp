// The schedule export read from the real Jet fixture files through the
// project's own reader and written by the one-pass INI writer, compared byte
// for byte with the expected Schedule.ini files.
#include "collectors/schedule_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "collectors/db_module.h"
#include "tests/support/jet_fixtures.h"
#include "tests/support/memory_schedule_records.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// The expected path is written with backslashes and converted for the host before reading. The
// content is compared as raw bytes, so line ends in these files matter.
std::string Expected(const std::wstring& name) {
  return test::ReadAll(
      test::NativeFromSystem(std::wstring(QR_FIXTURES_DIR) + L"\\schedules\\" + name));
}

struct FixtureCase {
  const char* name;
  const wchar_t* database;  // nullptr: no file at the path
  const wchar_t* password;
  bool opens;
  const wchar_t* expected;  // nullptr: no Schedule.ini
};

// GoogleTest finds this overload by argument type and prints the case name in place of the bytes
// of the struct.
void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.name; }

class ScheduleExportFixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(ScheduleExportFixtureTest, WritesTheExpectedFile) {
  const FixtureCase& c = GetParam();
  test::TempDir dir;
  DBModule db;
  // Without a database the path points into the new, empty temporary folder, so opening must fail
  // because no file is there.
  const std::wstring path =
      c.database != nullptr ? test::BackupDbFixture(c.database) : dir.file(L"backup.mdb");
  // The open result is asserted first; a wrong result would make the comparison of the output
  // meaningless.
  ASSERT_EQ(db.OpenBackupDB(c.password, path), c.opens);
  if (c.opens) ExportSchedules(db, dir.folder());

  const std::string written = test::ReadAll(dir.native() / "Schedule.ini");
  if (c.expected == nullptr) {
    // ReadAll returns this marker for a file that does not exist, so absence and content go
    // through the same call.
    EXPECT_EQ(written, "<missing>");
  } else {
    EXPECT_EQ(written, Expected(c.expected));
  }
}

// An unprotected database opens with a password or without one and must give the same output as
// the protected copy, hence the shared two-schedules.ini. A database without rows opens but yields
// no file. A null set date in the second row still leaves a file, holding what was written up to
// that point.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ScheduleExportFixtureTest,
    testing::Values(
        FixtureCase{"TwoSchedules", L"two-schedules.mdb", L"zax", true, L"two-schedules.ini"},
        FixtureCase{"Nulls", L"nulls.mdb", L"zax", true, L"nulls.ini"},
        FixtureCase{"NoRows", L"empty.mdb", L"zax", true, nullptr},
        FixtureCase{"NullSetDateStopsInRowTwo", L"null-setdate.mdb", L"zax", true,
                    L"null-setdate.ini"},
        FixtureCase{"WrongPassword", L"wrong-password.mdb", L"zax", false, nullptr},
        FixtureCase{"PasswordIsCaseSensitive", L"two-schedules.mdb", L"ZAX", false, nullptr},
        FixtureCase{"EmptyPasswordOnProtectedFile", L"two-schedules.mdb", L"", false, nullptr},
        FixtureCase{"UnprotectedFileWithThePassword", L"no-password.mdb", L"zax", true,
                    L"two-schedules.ini"},
        FixtureCase{"UnprotectedFileWithEmptyPassword", L"no-password.mdb", L"", true,
                    L"two-schedules.ini"},
        FixtureCase{"OrphanScheduleDropped", L"orphan.mdb", L"zax", true, L"orphan.ini"},
        FixtureCase{"FiveHundredRows", L"many.mdb", L"zax", true, L"many.ini"},
        FixtureCase{"MissingFile", nullptr, L"zax", false, nullptr}),
    [](const testing::TestParamInfo<FixtureCase>& param_info) {
      return std::string(param_info.param.name);
    });

// Exports the schedules of a backup database of tests/fixtures/backup-db
// into dir.
void ExportFixture(const wchar_t* database, const test::TempDir& dir) {
  DBModule db;
  // ASSERT_TRUE leaves only this helper, not the calling test, which goes on to its own checks
  // with the failure already recorded.
  ASSERT_TRUE(db.OpenBackupDB(L"zax", test::BackupDbFixture(database)));
  ExportSchedules(db, dir.folder());
}

// A Schedule.ini an earlier run left, with a count this run must not keep.
constexpr char kEarlierIni[] = "[Schedule]\r\nSetName3=old\r\nSchedules=3\r\n";

TEST(ScheduleExportTest, ReplacesAScheduleIniLeftByAnEarlierRun) {
  test::TempDir dir;
  dir.write(L"Schedule.ini", kEarlierIni);
  ExportFixture(L"two-schedules.mdb", dir);
  EXPECT_EQ(test::ReadAll(dir.native() / "Schedule.ini"), Expected(L"two-schedules.ini"));
}

TEST(ScheduleExportTest, AFailedWriteLeavesNoScheduleIni) {
  test::TempDir dir;
  dir.write(L"Schedule.ini", kEarlierIni);
  // A folder with the temporary file's name blocks the write. The earlier Schedule.ini must be
  // gone afterwards, so that old schedules cannot pass for the result of this run.
  fs::create_directory(dir.native() / "Schedule.ini.tmp");
  ExportFixture(L"two-schedules.mdb", dir);
  EXPECT_EQ(test::ReadAll(dir.native() / "Schedule.ini"), "<missing>");
}

TEST(ScheduleExportTest, NoRowsRemovesAScheduleIniLeftByAnEarlierRun) {
  test::TempDir dir;
  dir.write(L"Schedule.ini", "[Schedule]\r\nSetName1=old\r\nSchedules=1\r\n");
  ExportFixture(L"empty.mdb", dir);
  EXPECT_FALSE(fs::exists(dir.native() / "Schedule.ini"));
}

TEST(ScheduleExportTest, LeavesAnOldFileWhenTheDatabaseDoesNotOpen) {
  test::TempDir dir;
  dir.write(L"Schedule.ini", "[Schedule]\r\nSchedules=0\r\n");
  DBModule db;
  EXPECT_FALSE(db.OpenBackupDB(L"zax", dir.file(L"backup.mdb")));
  // Exporting from a database that did not open changes nothing, unlike an opened database with no
  // rows, which removes the old file.
  ExportSchedules(db, dir.folder());
  EXPECT_EQ(test::ReadAll(dir.native() / "Schedule.ini"), "[Schedule]\r\nSchedules=0\r\n");
}

TEST(ScheduleExportTest, NoPasswordOfTheDatabaseReachesTheFile) {
  test::TempDir dir;
  ExportFixture(L"many.mdb", dir);
  const std::string written = test::ReadAll(dir.native() / "Schedule.ini");
  // Every row's WindowsPassword column holds "pw<row>".
  EXPECT_EQ(written.find("pw"), std::string::npos);
  EXPECT_EQ(written.find("zax"), std::string::npos);
}

TEST(ScheduleExportTest, ReadsTheClientsFixedPathByDefault) {
  EXPECT_EQ(DBModule::BackupDbPath(), L"C:\\Program Files\\Vaultline\\backup.mdb");
}

TEST(ScheduleExportTest, ClosesTheRecordsetAfterAnExportThatStopped) {
  test::TempDir dir;
  auto rows = test::TwoSchedulesRows();
  // The second row loses its Frequency column, so the export stops inside that row.
  rows[1].erase(jet::ScheduleColumn::Frequency);
  // Declared outside the records object, which is handed over in a unique_ptr, so the flag can
  // still be read after the export.
  bool closed = false;
  ExportSchedules(std::make_unique<test::MemoryScheduleRecords>(rows, &closed), dir.folder());
  EXPECT_TRUE(closed);
  const std::string written = test::ReadAll(dir.native() / "Schedule.ini");
  // Row one is complete and row two has begun, but nothing from Frequency2 on is written, and
  // neither is the closing count. The section header is "[Schedule]" without an s, so it cannot
  // satisfy the last search.
  EXPECT_NE(written.find("PurgeifDeleted1=1\r\nSetName2="), std::string::npos);
  EXPECT_EQ(written.find("Frequency2"), std::string::npos);
  EXPECT_EQ(written.find("Schedules"), std::string::npos);
}

}  // namespace
}  // namespace quillon
