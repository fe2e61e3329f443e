/*
 * Checks the two descriptions made from one PackageContents: the JSON manifest, for programs, and
 * the plain-text summary, for people. SampleContents supplies a fixed set of items that the
 * manifest and summary tests share, so a change to it affects both. The time helpers are tested
 * first, since both texts show their results.
 */
#include "app/package_contents.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quillon {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// 2024-03-07 14:05:09 UTC, as the tests' clock starts.
const system_clock::time_point kUtc{seconds(1'709'820'309)};

// The offset is local time minus UTC, taken as full dates, so it stays right when the two fall on
// different days.
TEST(PackageContentsTest, UtcTimeAndLocalOffsetFromTheClock) {
  EXPECT_EQ(Iso8601Utc(kUtc), "2024-03-07T14:05:09Z");
  EXPECT_EQ(Iso8601Utc(system_clock::time_point{seconds(0)}), "1970-01-01T00:00:00Z");
  struct Case {
    DateTime local;
    int minutes;
    const char* text;
  };
  // 19:35:10 less 14:05:09 is 5 h 30 min 1 s, which gives 330 minutes. 02:50:09 on the next day is
  // 12 h 45 min ahead, which gives 765.
  const Case cases[] = {
      {{2024, 3, 7, 14, 5, 9}, 0, "+00:00"},
      {{2024, 3, 7, 15, 5, 9}, 60, "+01:00"},
      {{2024, 3, 7, 19, 35, 10}, 330, "+05:30"},  // a second later: still whole minutes
      {{2024, 3, 7, 9, 5, 9}, -300, "-05:00"},
      {{2024, 3, 6, 23, 5, 9}, -900, "-15:00"},  // the day before
      {{2024, 3, 8, 2, 50, 9}, 765, "+12:45"},   // the day after
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LocalOffsetMinutes(kUtc, c.local), c.minutes);
    EXPECT_EQ(OffsetText(c.minutes), c.text);
  }
}

// One item for each outcome: packed, failed without a file, failed with an empty file, and absent.
// A size of nullopt means there is no file to describe, while 0 is a real size.
PackageContents SampleContents() {
  PackageContents contents;
  contents.run = {L"QuillonReport",
                  L"11.7.0",
                  kUtc,
                  60,
                  L"00012345",
                  L"J\u00f6rg-1",
                  platform::SystemVersion{L"Windows", 10, 0, 19045, L"", true}};
  PackageItem ok{L"RegInfo.txt",
                 L"HKEY_LOCAL_MACHINE\\Software\\Corvane",
                 L"",
                 ItemStatus::Ok,
                 L"",
                 1234567,
                 "ab"};
  PackageItem failed{L"Schedule.ini",
                     L"C:\\backup.mdb",
                     L"",
                     ItemStatus::Failed,
                     L"the backup database refused the password",
                     std::nullopt,
                     ""};
  PackageItem empty{L"SysInfo.txt", L"cmd", L"", ItemStatus::Failed, L"wrote nothing", 0, "e3"};
  PackageItem absent{L"SessionLog.txt",
                     L"D:\\logs\\SessionLog.txt",
                     L"",
                     ItemStatus::Absent,
                     L"not in the log folder",
                     std::nullopt,
                     ""};
  contents.items = {ok, failed, empty, absent};
  // Five files seen and two picked, from which the manifest derives three skipped.
  contents.logs = {L"D:\\logs\\", {{2024, 3, 7}, {2024, 3, 6}, {2024, 3, 5}}, 5, 2};
  contents.schedules = 2;
  contents.masked = {L"HKEY_LOCAL_MACHINE\\Software\\Corvane\\X\\ProxyPassword"};
  return contents;
}

// A packed item has a size and no reason, while an item without a file has a reason and neither
// size nor hash.
TEST(PackageContentsTest, ManifestHoldsSizesOnlyForPackedItemsAndReasonsForTheRest) {
  const std::string text = ManifestJson(SampleContents());
  // Checked on the raw text, because the JSON parser skips a byte order mark and would hide one.
  ASSERT_FALSE(text.starts_with("\xEF\xBB\xBF"));
  const auto manifest = nlohmann::json::parse(text);
  EXPECT_EQ(manifest["format"], "quillon-manifest/1");
  EXPECT_EQ(manifest["time_utc"], "2024-03-07T14:05:09Z");
  EXPECT_EQ(manifest["local_offset"], "+01:00");
  EXPECT_EQ(manifest["ticket"], "J\xC3\xB6rg-1");  // UTF-8
  EXPECT_EQ(manifest["windows"]["build"], 19045);
  EXPECT_EQ(manifest["windows"]["wow64"], true);
  const auto& items = manifest["items"];
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]["size"], 1234567);
  EXPECT_FALSE(items[0].contains("reason"));
  EXPECT_FALSE(items[1].contains("size"));
  EXPECT_FALSE(items[1].contains("sha256"));
  EXPECT_EQ(items[1]["reason"], "the backup database refused the password");
  // An empty file that failed is in the zip: sized and hashed, with its reason.
  EXPECT_EQ(items[2]["size"], 0);
  EXPECT_EQ(items[2]["status"], "failed");
  EXPECT_EQ(items[3]["status"], "absent");
  EXPECT_EQ(manifest["logs"]["files_skipped"], 3);
  EXPECT_EQ(manifest["logs"]["days"][2], "2024-03-05");
  EXPECT_EQ(manifest["masked"].size(), 1u);
}

TEST(PackageContentsTest, SummaryIsAnsiCrLfInTheOrderATechnicianReads) {
  const std::string summary = SummaryText(SampleContents());
  // An item without a size shows only its failure, whereas the empty file shows "0 bytes" and then
  // the failure. Sizes are grouped by thousands, names are padded so that the results line up, and
  // the remark on the Windows line belongs to the sample's last version field being true.
  const std::string expected =
      "QuillonReport 11.7.0 support package\r\n"
      "Windows 10.0 build 19045 (a 32-bit program on 64-bit Windows)\r\n"
      "Serial: 00012345   Ticket: J\xF6rg-1\r\n"
      "Time (UTC): 2024-03-07T14:05:09Z, local offset +01:00\r\n"
      "\r\n"
      "Files:\r\n"
      "  RegInfo.txt              1,234,567 bytes\r\n"
      "  Schedule.ini             FAILED: the backup database refused the password\r\n"
      "  SysInfo.txt              0 bytes, FAILED: wrote nothing\r\n"
      "  SessionLog.txt           absent: not in the log folder\r\n"
      "\r\n"
      "Schedules exported: 2\r\n"
      "Logs of 2024-03-07, 2024-03-06, 2024-03-05 in D:\\logs\\: 5 *.log files seen, 2 picked\r\n"
      "Registry values masked: 1\r\n";
  EXPECT_EQ(summary, expected);
}

}  // namespace
}  // namespace quillon
