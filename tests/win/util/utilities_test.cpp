// The utilities over the real Windows services: files opened through the W
// entry points, the system ANSI code page, GetTimeZoneInformation.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "platform/files.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"
#include "util/base64.h"
#include "util/ctime_zone.h"
#include "util/md5.h"

namespace quillon {
namespace {

TEST(WindowsUtilitiesTest, Base64ReadsRealFilesAndSharedOnes) {
  test::TempDir dir;
  const std::wstring path = dir.write(L"caf\u00e9 \u4e2d.bin", std::string("\x00\x0D\x1A\xFF", 4));
  EXPECT_EQ(Base64().EncodeFile(path), "AA0a/w==");
  // A file another program holds open for writing is still read.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Base64().EncodeFile(path), "AA0a/w==");
  CloseHandle(writer);
}

TEST(WindowsUtilitiesTest, Base64GivesEmptyTextForFilesItCannotRead) {
  test::TempDir dir;
  const std::wstring path = dir.write(L"locked.bin", "secret bytes");
  // Held open without read sharing: the length is known, the read fails.
  HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(platform::FileSize(path).has_value());
  EXPECT_EQ(Base64().EncodeFile(path), "");
  CloseHandle(holder);
  EXPECT_EQ(Base64().EncodeFile(dir.file(L"absent.bin")), "");
  EXPECT_FALSE(platform::FileExists(dir.file(L"absent.bin")));
}

TEST(WindowsUtilitiesTest, Md5UsesTheSystemAnsiCodePage) {
  ASSERT_EQ(GetACP(), 1252u) << "these digests assume the Western European code page";
  clsMD5 md5;
  EXPECT_EQ(md5.DigestStrToHexStr(L"abc"), "900150983CD24FB0D6963F7D28E17F72");
  // "é" is the single byte 0xE9; a character outside the code page is '?'.
  EXPECT_EQ(md5.DigestStrToHexStr(L"\u00e9"), md5.DigestStrToHexStr(platform::FromAnsi("\xE9")));
  EXPECT_EQ(platform::ToAnsi(L"\u4e2d"), "?");
}

// Run by ctest once per zone with TZ set and the offset the host's C library
// gives for that zone now (see tests/win/CMakeLists.txt).
TEST(WindowsUtilitiesTest, TimeZoneOffsetMatchesTheZone) {
  const char* expected = std::getenv("QR_EXPECTED_OFFSET");
  ASSERT_NE(expected, nullptr) << "run through the time-zone ctest entries";
  CTimeZone zone;
  EXPECT_EQ(platform::ToAnsi(zone.Offset()), expected);
  EXPECT_NE(zone.CurrentRange(), -1);
}

}  // namespace
}  // namespace quillon
