// The host's Jet reader: the header password check, the engine's value
// texts in United States forms, the query it runs, and Null told apart
// from a zero-length text.
#include "platform/jet_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "collectors/db_module.h"
#include "collectors/schedule_export.h"
#include "platform/posix/jet_header.h"
#include "platform/posix/jet_value_text.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Covers the Jet reading path from raw header bytes up to an exported schedule file. The lowest
// tests hand bytes, a connect string or single values straight to the helper under test. Above
// them JetDatabase::Open takes a path and a connect string and gives a recordset that is walked
// row by row. The last test goes through DBModule and ExportSchedules and compares the finished
// Schedule.ini. Tests that read fixtures begin with the skip macro.
fs::path SharedFixture(const char* name) {
  return test::NativeFromSystem(QR_SHARED_DIR) / "fixtures" / "backup-db" / name;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would end
// the helper, and the test would run on.
#define SKIP_WITHOUT_SHARED_FIXTURES()                                             \
  if (!fs::exists(SharedFixture("two-schedules.mdb"))) {                           \
    GTEST_SKIP() << "the Jet fixtures in ../shared/fixtures/backup-db are absent"; \
  }

std::string Header(const char* name) {
  std::string bytes = test::ReadAll(SharedFixture(name));
  return bytes.substr(0, platform::kJetHeaderBytes);
}

TEST(JetHeaderTest, ChecksThePasswordKeptInTheHeaderPage) {
  SKIP_WITHOUT_SHARED_FIXTURES();
  // The near misses "za" and "zaxx" catch a comparison that stops at the shorter of the two texts.
  struct Case {
    const char* file;
    const wchar_t* password;
    bool opens;
  } cases[] = {
      {"two-schedules.mdb", L"zax", true},    {"two-schedules.mdb", L"za", false},
      {"two-schedules.mdb", L"zaxx", false},  {"wrong-password.mdb", L"other", true},
      {"wrong-password.mdb", L"zax", false},  {"no-password.mdb", L"", true},
      {"no-password.mdb", L"anything", true}, {"many.mdb", L"zax", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::JetPasswordMatches(Header(c.file), c.password), c.opens)
        << c.file << " with " << testing::PrintToString(std::wstring(c.password));
  }
}

// All three start from a file and password that the test above expects to open, so a refusal can
// come just from the changed byte or the cut.
TEST(JetHeaderTest, RefusesWhatIsNoJet4Header) {
  SKIP_WITHOUT_SHARED_FIXTURES();
  std::string jet3 = Header("no-password.mdb");
  jet3[0x14] = 0;
  std::string other = Header("no-password.mdb");
  other[5] = 'X';
  EXPECT_FALSE(platform::JetPasswordMatches(jet3, L""));
  EXPECT_FALSE(platform::JetPasswordMatches(other, L""));
  EXPECT_FALSE(platform::JetPasswordMatches(Header("no-password.mdb").substr(0, 0x60), L""));
}

// The keyword matches in either case while the value keeps its own and runs to the next semicolon,
// spaces included. An empty value and a missing one both give an empty text.
TEST(JetHeaderTest, TakesThePasswordFromTheConnectString) {
  EXPECT_EQ(platform::PasswordFromConnect(L";pwd=zax"), L"zax");
  EXPECT_EQ(platform::PasswordFromConnect(L";PWD=Zax;"), L"Zax");
  EXPECT_EQ(platform::PasswordFromConnect(L"MS Access;pwd=a b"), L"a b");
  EXPECT_EQ(platform::PasswordFromConnect(L";pwd="), L"");
  EXPECT_EQ(platform::PasswordFromConnect(L""), L"");
}

TEST(JetValueTextTest, DatesTakeTheUnitedStatesForms) {
  // The whole part counts days from 30 December 1899 and the fraction is the time, rounded to the
  // nearest second: .604166666664 of 86400 is a hair under 52200, and cutting it off would print
  // 2:29:59 PM. For -1.5 the sign belongs to the day alone: one day back, then half a day forward.
  struct Case {
    double value;
    const wchar_t* text;
  } cases[] = {
      {45368.604166666664, L"3/17/2024 2:30:00 PM"},  // a shade under 14:30
      {45235.0, L"11/5/2023"},                        // midnight: the date alone
      {0.9375, L"10:30:00 PM"},                       // day 0: the time alone
      {0.999988425925926, L"11:59:59 PM"},
      {0.0, L"12:00:00 AM"},
      {0.041666666666666664, L"1:00:00 AM"},
      {0.5104166666666666, L"12:15:00 PM"},
      {0.99999999, L"12/31/1899"},  // rounds up into the next day
      {43890.5, L"2/29/2020 12:00:00 PM"},
      {-1.5, L"12/29/1899 12:00:00 PM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::JetDateText(c.value), c.text) << c.value;
  }
}

// Currency is a whole number of ten-thousandths: 125000 / 10000 gives 12.5, without trailing
// zeros.
TEST(JetValueTextTest, NumbersAndCurrency) {
  EXPECT_EQ(platform::JetRealText(2.5, 15), L"2.5");
  EXPECT_EQ(platform::JetRealText(-0.1, 15), L"-0.1");
  EXPECT_EQ(platform::JetRealText(1.0 / 3.0, 7), L"0.3333333");
  EXPECT_EQ(platform::JetCurrencyText(125000), L"12.5");
  EXPECT_EQ(platform::JetCurrencyText(-10000), L"-1");
  EXPECT_EQ(platform::JetCurrencyText(1), L"0.0001");
}

TEST(JetDatabaseHostTest, RunsOnlyAJoinOfTwoTablesItKnows) {
  SKIP_WITHOUT_SHARED_FIXTURES();
  auto db = platform::JetDatabase::Open(test::SystemPath(SharedFixture("two-schedules.mdb")),
                                        L";pwd=zax");
  ASSERT_NE(db, nullptr);
  EXPECT_NE(db->OpenRecordset(kScheduleQuery), nullptr);
  // A refused query gives a null recordset. The query accepted just before, on the same database,
  // shows that the nulls come from the SQL text.
  for (const wchar_t* sql : {
           L"SELECT * FROM Schedule;",
           L"SELECT SetNames.Name FROM SetNames INNER JOIN Missing ON SetNames.ID = Missing.X;",
           L"SELECT SetNames.Nope FROM SetNames INNER JOIN Schedule ON SetNames.ID = "
           L"Schedule.SetNameID;",
           L"DELETE FROM Schedule;",
       }) {
    EXPECT_EQ(db->OpenRecordset(sql), nullptr) << testing::PrintToString(std::wstring(sql));
  }
}

TEST(JetDatabaseHostTest, FieldsOfTheJoinedRow) {
  SKIP_WITHOUT_SHARED_FIXTURES();
  auto db = platform::JetDatabase::Open(test::SystemPath(SharedFixture("two-schedules.mdb")),
                                        L";pwd=zax");
  ASSERT_NE(db, nullptr);
  auto records = db->OpenRecordset(kScheduleQuery);
  ASSERT_NE(records, nullptr);
  // AtEnd gives an optional, so it is compared with false; EXPECT_FALSE on the optional itself
  // would test whether there is an answer.
  EXPECT_EQ(records->AtEnd(), false);
  EXPECT_EQ(records->Field(L"name")->text, L"B\u00FCro Dokumente");  // names ignore case
  EXPECT_EQ(records->Field(L"AutoSelect")->text, L"True");
  EXPECT_EQ(records->Field(L"UseTaskScheduler")->text, L"-1");
  EXPECT_EQ(records->Field(L"UseTaskScheduler")->truth, true);
  EXPECT_EQ(records->Field(L"Sat")->truth, false);
  EXPECT_FALSE(records->Field(L"NoSuchColumn").has_value());
  // The query gives two rows. The second move steps past the last one and still succeeds; a
  // further move, from the end, fails.
  ASSERT_TRUE(records->MoveNext());
  ASSERT_TRUE(records->MoveNext());
  EXPECT_EQ(records->AtEnd(), true);
  EXPECT_FALSE(records->Field(L"Name").has_value());
  EXPECT_FALSE(records->MoveNext());
  records->Close();
  EXPECT_FALSE(records->AtEnd().has_value());
}

TEST(JetDatabaseHostTest, AZeroLengthTextIsNoNull) {
  SKIP_WITHOUT_SHARED_FIXTURES();
  // nulls.mdb with the null-mask bits of WindowsUserName and SchedulerFlags
  // set in its one Schedule row (page 33, mask from byte 139259): both
  // columns then hold a zero-length text instead of Null.
  test::TempDir dir;
  std::string bytes = test::ReadAll(SharedFixture("nulls.mdb"));
  // Size and old byte are checked first because the offset holds for this exact file. Byte 139262
  // is the fourth of the mask, and 0x50 sets two bits, one per column.
  ASSERT_EQ(bytes.size(), 143360u);
  ASSERT_EQ(bytes[139262], '\0');
  bytes[139262] = 0x50;
  const std::wstring path = dir.write(L"backup.mdb", bytes);

  DBModule db;
  ASSERT_TRUE(db.OpenBackupDB(L"zax", path));
  ExportSchedules(db, dir.folder());
  std::string expected = test::ReadAll(
      test::NativeFromSystem(std::wstring(QR_FIXTURES_DIR) + L"\\schedules\\nulls.ini"));
  // A Null user name is exported as one space and Null flags as 001; a zero-length text leaves
  // nothing after the equals sign. If a key were missing, find would give npos and replace would
  // throw.
  expected.replace(expected.find("WindowsUserName1= "), 18, "WindowsUserName1=");
  expected.replace(expected.find("Flags1=001"), 10, "Flags1=");
  EXPECT_EQ(test::ReadAll(dir.native() / "Schedule.ini"), expected);
}

}  // namespace
}  // namespace quillon
