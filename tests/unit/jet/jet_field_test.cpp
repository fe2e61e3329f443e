// Jet values as the export writes them on the host (the forms of the
// variant conversion under United States settings), Jet 4 text decoding,
// and Null told apart from a zero-length text.
#include "jet/jet_field.h"

#include <gtest/gtest.h>

#include "collectors/db_module.h"
#include "collectors/schedule_export.h"
#include "jet/row_view.h"
#include "tests/support/jet_fixtures.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using jet::JetField;

TEST(JetFieldTest, DatesTakeTheUnitedStatesForms) {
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
      {2958465.5, L"12/31/9999 12:00:00 PM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jet::FieldText(JetField::DateTime(c.value)), c.text) << c.value;
  }
  // Outside the range of a date the conversion fails, as VariantChangeType's.
  EXPECT_FALSE(jet::FieldText(JetField::DateTime(3e6)).has_value());
  EXPECT_FALSE(jet::FieldText(JetField::DateTime(-1e7)).has_value());
}

TEST(JetFieldTest, OtherTypesAndTruth) {
  EXPECT_EQ(jet::FieldText(JetField::Integer(-32768)), L"-32768");
  EXPECT_EQ(jet::FieldText(JetField::Long(2147483647)), L"2147483647");
  EXPECT_EQ(jet::FieldText(JetField::YesNo(true)), L"True");
  EXPECT_EQ(jet::FieldText(JetField::Text(L" a ")), L" a ");
  EXPECT_FALSE(jet::FieldText(JetField::Null()).has_value());

  EXPECT_EQ(jet::FieldTruth(JetField::Integer(-1)), true);
  EXPECT_EQ(jet::FieldTruth(JetField::Long(0)), false);
  EXPECT_EQ(jet::FieldTruth(JetField::Text(L"true")), true);
  EXPECT_EQ(jet::FieldTruth(JetField::Text(L"0")), false);
  EXPECT_EQ(jet::FieldTruth(JetField::Text(L"2.5")), true);
  EXPECT_FALSE(jet::FieldTruth(JetField::Text(L"yes please")).has_value());
  EXPECT_FALSE(jet::FieldTruth(JetField::Null()).has_value());
}

TEST(JetTextTest, UncompressedAndCompressedForms) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::wstring> text;
  } cases[] = {
      {"utf-16", {'a', 0, 0xFC, 0, 0xAC, 0x20}, L"a\u00FC\u20AC"},
      {"empty", {}, L""},
      {"odd length", {'a', 0, 'b'}, std::nullopt},
      {"compressed", {0xFF, 0xFE, 'C', 'a', 'f', 0xE9}, L"Caf\u00E9"},
      // 00 switches to two bytes a character and back.
      {"switching", {0xFF, 0xFE, 'x', 0, 0xAC, 0x20, 0, 'y'}, L"x\u20ACy"},
      {"ends uncompressed", {0xFF, 0xFE, 0, 0xAC, 0x20}, L"\u20AC"},
      {"cut inside a character", {0xFF, 0xFE, 0, 0xAC}, std::nullopt},
      {"marker alone", {0xFF, 0xFE}, L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jet::DecodeText(c.bytes), c.text) << c.name;
  }
}

TEST(JetTextTest, AZeroLengthTextIsNoNull) {
  // nulls.mdb with the null-mask bits of WindowsUserName and SchedulerFlags
  // set in its one Schedule row (page 33, mask from byte 139259): both
  // columns then hold a zero-length text instead of Null.
  test::TempDir dir;
  std::string bytes = test::BackupDbBytes(L"nulls.mdb");
  ASSERT_EQ(bytes.size(), 143360u);
  ASSERT_EQ(bytes[139262], '\0');
  bytes[139262] = 0x50;
  const std::wstring path = dir.write(L"backup.mdb", bytes);

  DBModule db;
  ASSERT_TRUE(db.OpenBackupDB(L"zax", path));
  ExportSchedules(db, dir.folder());
  std::string expected = test::ReadAll(
      test::NativeFromSystem(std::wstring(QR_FIXTURES_DIR) + L"\\schedules\\nulls.ini"));
  expected.replace(expected.find("WindowsUserName1= "), 18, "WindowsUserName1=");
  expected.replace(expected.find("Flags1=001"), 10, "Flags1=");
  EXPECT_EQ(test::ReadAll(dir.native() / "Schedule.ini"), expected);
}

}  // namespace
}  // namespace quillon
