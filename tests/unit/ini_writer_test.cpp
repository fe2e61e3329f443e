#include "platform/ini_writer.h"

#include <gtest/gtest.h>

#include "tests/support/ini_cases.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

class IniWriterTest : public testing::TestWithParam<test::IniCase> {};

TEST_P(IniWriterTest, FollowsTheWindowsRules) {
  const test::IniCase& c = GetParam();
  test::RunIniCase(c);
}

INSTANTIATE_TEST_SUITE_P(Rules, IniWriterTest, testing::ValuesIn(test::IniWriterCases()),
                         [](const testing::TestParamInfo<test::IniCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST(IniWriterHostTest, ValuesKeepTheirSpaces) {
  // Windows writes the value as given; Wine's writer trims it.
  test::TempDir dir;
  const std::wstring path = dir.file(L"test.ini");
  ASSERT_TRUE(platform::WritePrivateProfileText(L"Schedule", L"WindowsPassword1", L" ", path));
  EXPECT_EQ(test::ReadAll(dir.native() / "test.ini"), "[Schedule]\r\nWindowsPassword1= \r\n");
}

TEST(IniWriterHostTest, SeesAChangeMadeByAnotherWriterBetweenItsWrites) {
  test::TempDir dir;
  const std::wstring path = dir.file(L"test.ini");
  ASSERT_TRUE(platform::WritePrivateProfileText(L"S", L"A", L"1", path));
  dir.write(L"test.ini", "[S]\r\nA=1\r\nB=changed elsewhere\r\n");
  ASSERT_TRUE(platform::WritePrivateProfileText(L"S", L"B", L"2", path));
  ASSERT_TRUE(platform::WritePrivateProfileText(L"S", L"C", L"3", path));
  EXPECT_EQ(test::ReadAll(dir.native() / "test.ini"), "[S]\r\nA=1\r\nB=2\r\nC=3\r\n");
}

TEST(IniWriterHostTest, FailsWhenTheFolderIsMissing) {
  test::TempDir dir;
  EXPECT_FALSE(platform::WritePrivateProfileText(L"S", L"A", L"1", dir.file(L"absent\\test.ini")));
}

}  // namespace
}  // namespace quillon
