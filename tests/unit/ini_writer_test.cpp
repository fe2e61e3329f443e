/*
 * Writes INI entries through WritePrivateProfileText and compares the resulting file byte for
 * byte. A shared table covers the general rules, and the remaining tests cover exact spacing,
 * changes made to the file between two writes, and a missing folder.
 */
#include "platform/ini_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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
  // The file now has a B that the writer did not put there. The next write must replace that line;
  // relying on remembered content would add a second B or lose the change.
  dir.write(L"test.ini", "[S]\r\nA=1\r\nB=changed elsewhere\r\n");
  ASSERT_TRUE(platform::WritePrivateProfileText(L"S", L"B", L"2", path));
  ASSERT_TRUE(platform::WritePrivateProfileText(L"S", L"C", L"3", path));
  EXPECT_EQ(test::ReadAll(dir.native() / "test.ini"), "[S]\r\nA=1\r\nB=2\r\nC=3\r\n");
}

// The writer keeps the file it wrote last open and trusts what it knows of
// it only while the file is untouched; each change another program can make
// between two writes must send it back to the file on disk.
struct ChangeBetweenWrites {
  const char* name;
  // Runs between the writes of A and B and receives the folder that holds test.ini.
  std::function<void(const test::TempDir&)> change;
  bool second_write_succeeds;
  std::string after;
};

TEST(IniWriterHostTest, SeesEveryKindOfChangeBetweenItsWrites) {
  namespace fs = std::filesystem;
  // A deleted or moved file is created again with B alone, since A went with the old one. After
  // the rename, B joins X=9 from the new file. With [T] added at the end, B must go in before it,
  // because a plain append would put B in the wrong section. A read-only file makes the write fail
  // and stays as it was.
  const std::vector<ChangeBetweenWrites> cases = {
      {"deleted", [](const test::TempDir& dir) { fs::remove(dir.native() / "test.ini"); }, true,
       "[S]\r\nB=2\r\n"},
      {"replaced by a rename",
       [](const test::TempDir& dir) {
         dir.write(L"new.ini", "[S]\r\nX=9\r\n");
         fs::rename(dir.native() / "new.ini", dir.native() / "test.ini");
       },
       true, "[S]\r\nX=9\r\nB=2\r\n"},
      {"moved away",
       [](const test::TempDir& dir) {
         fs::rename(dir.native() / "test.ini", dir.native() / "moved.ini");
       },
       true, "[S]\r\nB=2\r\n"},
      {"given another section",
       [](const test::TempDir& dir) {
         // The temporary stream is closed at the end of this statement, so the added section is on
         // disk before the next write.
         std::ofstream(dir.native() / "test.ini", std::ios::binary | std::ios::app) << "[T]\r\n";
       },
       true, "[S]\r\nA=1\r\nB=2\r\n[T]\r\n"},
      {"made read-only",
       [](const test::TempDir& dir) {
         fs::permissions(dir.native() / "test.ini",
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       false, "[S]\r\nA=1\r\n"},
  };
  for (const ChangeBetweenWrites& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new folder, so a leftover such as moved.ini or a read-only file cannot
    // affect the next one.
    test::TempDir dir;
    const std::wstring path = dir.file(L"test.ini");
    ASSERT_TRUE(platform::WritePrivateProfileText(L"S", L"A", L"1", path));
    c.change(dir);
    EXPECT_EQ(platform::WritePrivateProfileText(L"S", L"B", L"2", path), c.second_write_succeeds);
    EXPECT_EQ(test::ReadAll(dir.native() / "test.ini"), c.after);
  }
}

TEST(IniWriterHostTest, FailsWhenTheFolderIsMissing) {
  test::TempDir dir;
  // The writer creates a missing file but not a missing folder.
  EXPECT_FALSE(platform::WritePrivateProfileText(L"S", L"A", L"1", dir.file(L"absent\\test.ini")));
}

}  // namespace
}  // namespace quillon
