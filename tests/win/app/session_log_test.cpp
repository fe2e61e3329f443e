/*
 * Checks the lines SessionLogEntry adds to a log file and that a log it can't write raises no
 * exception. Each test has its own folder and a fake clock, so the expected stamp can be built
 * from the same time as the written one.
 */
#include "app/session_log.h"

#include <gtest/gtest.h>

#include "platform/calendar.h"
#include "platform/text.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using test::FakeClock;

// The date and time follow the user's regional settings; the fields around
// them are fixed.
TEST(SessionLogTest, LinesUseTheRegionalTextsAndTheFixedSeparators) {
  test::TempDir dir;
  FakeClock clock;
  SessionLogEntry(dir.file(L"diag.log"), clock, L"KVSInfo completed");
  // An empty message still gives a full line: the stamp, then the line end.
  SessionLogEntry(dir.file(L"diag.log"), clock, L"");
  const DateTime at = clock.Local();
  const std::string stamp = platform::ToAnsi(platform::ShortDateText(at)) + "\t" +
                            platform::ToAnsi(platform::LongTimeText(at)) + "\t:\t";
  EXPECT_EQ(test::ReadAll(dir.native() / "diag.log"),
            stamp + "KVSInfo completed\r\n" + stamp + "\r\n");
  // The expected stamp comes from the platform's own text functions, so these two checks tie it to
  // the fake clock's time independently.
  EXPECT_NE(stamp.find("2024"), std::string::npos);
  EXPECT_NE(stamp.find("05:09"), std::string::npos);
}

TEST(SessionLogTest, AnUnwritableLogCostsTheLineOnly) {
  test::TempDir dir;
  FakeClock clock;
  // A folder that has the log's name can't be opened as a file; the second path lacks its parent
  // folder.
  std::filesystem::create_directory(dir.native() / "diag.log");
  EXPECT_NO_THROW(SessionLogEntry(dir.file(L"diag.log"), clock, L"lost"));
  EXPECT_NO_THROW(SessionLogEntry(dir.file(L"missing\\diag.log"), clock, L"lost"));
}

}  // namespace
}  // namespace quillon
