#include "collectors/ini_file_writer.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/ini_cases.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

class IniFileWriterTest : public testing::TestWithParam<test::IniCase> {};

TEST_P(IniFileWriterTest, WritesWhatTheSystemsWriterLeavesInANewFile) {
  test::RunIniCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rules, IniFileWriterTest, testing::ValuesIn(test::IniWriterCases()),
                         [](const testing::TestParamInfo<test::IniCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// Every line break in a value, alone or in pairs, becomes one blank each;
// whatever follows a NUL is gone, breaks included.
TEST(IniFileWriterTest, AValueKeepsToOneLine) {
  using namespace std::string_literals;
  const struct {
    std::wstring value;
    const char* written;
  } cases[] = {
      {L"a\rb", "a b"},
      {L"a\nb", "a b"},
      {L"\r\n", "  "},
      {L"a\n\rb\r", "a  b "},
      {L"a\0\r\nSchedules=9"s, "a"},
      {L"\0a"s, ""},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    IniFileWriter ini;
    ini.WriteINI(L"Schedule", L"SetName1", c.value, dir.file(L"a.ini"));
    ASSERT_TRUE(ini.WriteFile());
    ini.WriteINI(L"Schedule", L"SetName1", c.value, dir.file(L"b.ini"));
    ini.WriteINI(L"Schedule", L"Schedules", L"1", dir.file(L"b.ini"));
    // Written again: the replaced value keeps to its line as well.
    ini.WriteINI(L"Schedule", L"SetName1", c.value, dir.file(L"b.ini"));
    ASSERT_TRUE(ini.WriteFile());
    const std::string line = std::string("SetName1=") + c.written + "\r\n";
    EXPECT_EQ(test::ReadAll(dir.native() / "a.ini"), "[Schedule]\r\n" + line);
    EXPECT_EQ(test::ReadAll(dir.native() / "b.ini"), "[Schedule]\r\n" + line + "Schedules=1\r\n");
  }
}

// A folder nobody may write into while it lives: without write permission,
// or, for root (whom permissions do not stop), mounted read-only over itself.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& folder) : folder_(folder), root_(::geteuid() == 0) {
    if (root_) {
      ok_ = ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
            ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
                0;
    } else {
      ok_ = ::chmod(folder_.c_str(), 0555) == 0;
    }
  }
  ~ReadOnlyFolder() {
    if (root_) {
      ::umount2(folder_.c_str(), MNT_DETACH);
    } else {
      ::chmod(folder_.c_str(), 0755);
    }
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  fs::path folder_;
  bool root_;
  bool ok_ = false;
};

TEST(IniFileWriterTest, AFileThatCannotBeWrittenLeavesNothingUnderItsName) {
  test::TempDir dir;
  const fs::path folder = dir.native() / "app";
  fs::create_directory(folder);
  const std::wstring path = test::SystemPath(folder / "Schedule.ini");
  {
    // An old file stays only where nothing can be removed either.
    ReadOnlyFolder read_only(folder);
    ASSERT_TRUE(read_only.ok());
    IniFileWriter ini;
    ini.WriteINI(L"Schedule", L"SetName1", L"Daily", path);
    EXPECT_FALSE(ini.WriteFile());
    EXPECT_EQ(test::ReadAll(folder / "Schedule.ini"), "<missing>");
    EXPECT_EQ(test::ReadAll(folder / "Schedule.ini.tmp"), "<missing>");
  }
  // The temporary name is taken by a folder: the old file goes as well, so
  // no file claims keys it lacks.
  dir.write(L"app\\Schedule.ini", "[Schedule]\r\nSchedules=7\r\n");
  fs::create_directory(folder / "Schedule.ini.tmp");
  IniFileWriter ini;
  ini.WriteINI(L"Schedule", L"SetName1", L"Daily", path);
  EXPECT_FALSE(ini.WriteFile());
  EXPECT_EQ(test::ReadAll(folder / "Schedule.ini"), "<missing>");
  // A missing folder.
  ini.WriteINI(L"Schedule", L"SetName1", L"Daily", dir.file(L"absent\\Schedule.ini"));
  EXPECT_FALSE(ini.WriteFile());
}

TEST(IniFileWriterTest, ReplacesAnOldFileAndHoldsOneFileAtATime) {
  test::TempDir dir;
  dir.write(L"a.ini", "[Old]\r\nX=1\r\n");
  IniFileWriter ini;
  EXPECT_TRUE(ini.WriteINI(L"S", L"A", L"1", dir.file(L"a.ini")));
  // A key for another file is not taken while a.ini is gathered.
  EXPECT_FALSE(ini.WriteINI(L"S", L"B", L"2", dir.file(L"b.ini")));
  EXPECT_TRUE(ini.WriteINI(L"S", L"C", L"3", dir.file(L"a.ini")));
  EXPECT_TRUE(ini.WriteFile());
  EXPECT_EQ(test::ReadAll(dir.native() / "a.ini"), "[S]\r\nA=1\r\nC=3\r\n");
  EXPECT_EQ(test::ReadAll(dir.native() / "b.ini"), "<missing>");
  // What was written is forgotten: a second call writes nothing.
  fs::remove(dir.native() / "a.ini");
  EXPECT_TRUE(ini.WriteFile());
  EXPECT_EQ(test::ReadAll(dir.native() / "a.ini"), "<missing>");
  // Once written, the writer takes the keys of another file.
  EXPECT_TRUE(ini.WriteINI(L"S", L"B", L"2", dir.file(L"b.ini")));
  EXPECT_TRUE(ini.WriteFile());
  EXPECT_EQ(test::ReadAll(dir.native() / "b.ini"), "[S]\r\nB=2\r\n");
  EXPECT_EQ(test::ReadAll(dir.native() / "a.ini"), "<missing>");
}

}  // namespace
}  // namespace quillon
