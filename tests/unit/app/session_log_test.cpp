/*
 * Checks the bytes a session log entry leaves on disk, using a fixed clock: the line's format, its
 * code page, and that a log that cannot be written raises nothing.
 */
#include "app/session_log.h"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using test::FakeClock;

// The host has no regional settings and writes United States forms.
TEST(SessionLogTest, LinesAreCreatedThenAppendedInTheExactFormat) {
  test::TempDir dir;
  const std::wstring log = dir.file(L"diag.log");
  FakeClock clock({2024, 3, 7, 14, 5, 9});
  SessionLogEntry(log, clock, L"Starting SystemInfo..");
  EXPECT_EQ(test::ReadAll(dir.native() / "diag.log"),
            "3/7/2024\t2:05:09 PM\t:\tStarting SystemInfo..\r\n");
  clock.SetLocal({2024, 12, 31, 0, 0, 0});
  // An empty message still gets its full line with date, time and separators. Midnight is written
  // as 12:00:00 AM.
  SessionLogEntry(log, clock, L"");
  EXPECT_EQ(test::ReadAll(dir.native() / "diag.log"),
            "3/7/2024\t2:05:09 PM\t:\tStarting SystemInfo..\r\n"
            "12/31/2024\t12:00:00 AM\t:\t\r\n");
}

TEST(SessionLogTest, TheMessageIsWrittenInTheAnsiCodePage) {
  test::TempDir dir;
  FakeClock clock({2024, 3, 7, 9, 0, 0});
  // The a-umlaut becomes byte E4 and the euro sign byte 80; the snowman has no place in that code
  // page and becomes a question mark.
  SessionLogEntry(dir.file(L"diag.log"), clock, L"M\u00e4rz \u20ac \u2603");
  EXPECT_EQ(test::ReadAll(dir.native() / "diag.log"),
            "3/7/2024\t9:00:00 AM\t:\tM\xe4rz \x80 ?\r\n");
}

TEST(SessionLogTest, AnUnwritableLogCostsTheLineOnly) {
  test::TempDir dir;
  FakeClock clock({2024, 3, 7, 9, 0, 0});
  // A folder where the file should be, and a path in a missing folder.
  std::filesystem::create_directory(dir.native() / "diag.log");
  EXPECT_NO_THROW(SessionLogEntry(dir.file(L"diag.log"), clock, L"lost"));
  EXPECT_NO_THROW(SessionLogEntry(dir.file(L"missing\\diag.log"), clock, L"lost"));
  // The missing folder is not created on the way.
  EXPECT_FALSE(std::filesystem::exists(dir.native() / "missing"));
}

}  // namespace
}  // namespace quillon
