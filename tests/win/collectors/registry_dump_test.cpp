// The dump and the string reader over Wine's real registry, with the same
// fixtures and expected files as the host tests. Wine lists values and
// subkeys by name (letter case ignored), Windows lists values in creation
// order: the fixtures create them in name order, so one expected file holds
// for both.
#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include "collectors/reg_info.h"
#include "collectors/registry_module.h"
#include "tests/support/registry_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win32/registry_scratch.h"

namespace quillon {
namespace {

const DateTime kRunTime{2026, 3, 4, 10, 15, 2};

std::string RunKvsInfo(test::RecordingDialogs& dialogs, const test::TempDir& dir) {
  const test::FakeClock clock(kRunTime);
  KVSInfo(platform::SystemRegistry(), dialogs, clock, dir.folder());
  return test::ReadAll(dir.native() / "RegInfo.txt");
}

// Values regedit cannot store are set directly in the scratch tree, in the
// 32-bit view the tool reads. Wine's RegSetValueExW (and its regedit) end
// every REG_SZ with a NUL; the native call stores the bytes as given, as
// Windows' RegSetValueExW does.
void SetRawValue(const wchar_t* path, const wchar_t* name, DWORD type, const void* data,
                 DWORD size) {
  using SetValueKey = LONG(WINAPI*)(HANDLE, UNICODE_STRING*, ULONG, ULONG, void*, ULONG);
  const auto set_value_key = reinterpret_cast<SetValueKey>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
  ASSERT_NE(set_value_key, nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::wstring value_name(name);
  UNICODE_STRING unicode_name{};
  unicode_name.Buffer = value_name.data();
  unicode_name.Length = static_cast<USHORT>(value_name.size() * sizeof(wchar_t));
  unicode_name.MaximumLength = unicode_name.Length;
  EXPECT_EQ(set_value_key(key, &unicode_name, 0, type, const_cast<void*>(data), size), 0);
  RegCloseKey(key);
}

class WinRegInfoFixtureTest : public ::testing::TestWithParam<test::RegInfoFixture> {};

TEST_P(WinRegInfoFixtureTest, FileMatchesByteForByte) {
  test::ScratchLocalMachine scratch;
  ASSERT_EQ(scratch.Import(test::RegistryFixture(GetParam().reg)), 0);
  test::RecordingDialogs dialogs;
  test::TempDir dir;
  EXPECT_EQ(RunKvsInfo(dialogs, dir), test::ExpectedRegInfo(GetParam().expected, kRunTime));
  EXPECT_TRUE(dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WinRegInfoFixtureTest,
                         ::testing::ValuesIn(test::kRegInfoFixtures), test::RegInfoFixtureName);

TEST(WinRegInfoTest, MissingTreeShowsOneBoxAndWritesHeaderDateAndTwoEmptyLines) {
  test::ScratchLocalMachine scratch;
  test::RecordingDialogs dialogs;
  test::TempDir dir;
  dir.write(L"RegInfo.txt", std::string(3000, 'x'));  // an earlier run's file
  EXPECT_EQ(RunKvsInfo(dialogs, dir), test::ExpectedRegInfo("missing.expected.txt", kRunTime));
  EXPECT_EQ(dialogs.messages, std::vector<std::wstring>{L"Error opening key."});
}

TEST(WinRegInfoTest, StringWithoutTerminatorLosesItsLastCharacter) {
  test::ScratchLocalMachine scratch;
  SetRawValue(L"Software\\Corvane", L"Raw", REG_SZ, L"ABC", 6);
  SetRawValue(L"Software\\Corvane", L"Short", REG_DWORD, "\x34\x12", 2);
  test::RecordingDialogs dialogs;
  EXPECT_EQ(DumpRegKey(platform::SystemRegistry(), dialogs, platform::RootKey::LocalMachine,
                       L"Software\\Corvane", 4),
            "    > Raw = \"AB\"\r\n"
            "    > Short = &H00001234\r\n");
  EXPECT_EQ(GetRegString(platform::SystemRegistry(), L"Software\\Corvane", L"Raw", L"x"), L"AB");
}

struct ReadCase {
  const wchar_t* key;
  const wchar_t* value;
  const wchar_t* default_text;
  const wchar_t* expected;
};

TEST(WinGetRegStringTest, ReadsRealValuesOrDefaults) {
  test::ScratchLocalMachine scratch;
  ASSERT_EQ(scratch.Import("REGEDIT4\r\n\r\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Corvane\\Vaultline\\Settings]\r\n"
                           "\"Serial\"=\"00012345\"\r\n"
                           "\"LogFolder\"=\"C:\\\\Logs\"\r\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\Corvane\\Cases]\r\n"
                           "\"Serial\"=\"\"\r\n"
                           "\"Embedded\"=hex(1):41,00,42,00\r\n"),
            0);
  const ReadCase cases[] = {
      {L"Software\\Corvane\\Vaultline\\Settings", L"Serial", L"00000000", L"00012345"},
      {L"Software\\Corvane\\Vaultline\\Settings", L"LogFolder", L"", L"C:\\Logs"},
      {L"Software\\Corvane\\Vaultline\\Settings", L"Missing", L"00000000", L"00000000"},
      {L"Software\\Corvane\\Nowhere", L"LogFolder", L"", L""},
      {L"Software\\Corvane\\Cases", L"Serial", L"00000000", L""},
      {L"Software\\Corvane\\Cases", L"Embedded", L"x", L"AB"},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(GetRegString(platform::SystemRegistry(), c.key, c.value, c.default_text), c.expected)
        << c.key << L" " << c.value;
  }
}

}  // namespace
}  // namespace quillon
