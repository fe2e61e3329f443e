/*
 * Checks how a raw time zone reading, a range number plus a record of biases, names and transition
 * rules, becomes an offset text, names, dates and UTC time. Tests with made-up readings pass them
 * in through a callback, next to a fake clock, so their results do not depend on the host. The
 * tests of the host's record set TZ instead and call tzset after each change, because the C
 * library keeps the zone it parsed earlier. TZ belongs to the whole process, so those tests also
 * put it back or clear it at the end.
 */
#include "util/ctime_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tests/support/fake_clock.h"

namespace quillon {
namespace {

using platform::SystemTimeRule;
using platform::TimeZoneReading;

// Biases are minutes to add to local time to reach UTC, so zones west of Greenwich are positive.
// standard_bias keeps its default, which the offset cases need to be zero.
TimeZoneReading Reading(std::int32_t range, std::int32_t bias, std::int32_t daylight_bias = -60) {
  TimeZoneReading reading;
  reading.range = range;
  reading.record.bias = bias;
  reading.record.daylight_bias = daylight_bias;
  return reading;
}

// The callback holds its own copy of the reading, so a zone built here does not see later changes
// to the caller's variable.
CTimeZone Zone(TimeZoneReading reading, const platform::Clock& clock) {
  return CTimeZone([reading] { return reading; }, clock);
}

TEST(CTimeZoneTest, OffsetFollowsBiasInForce) {
  struct Case {
    std::int32_t range, bias, daylight_bias;
    const wchar_t* offset;
  };
  // The offset is the negated sum of the bias and the extra bias for the range. Range 2 with 300
  // and -60 leaves 240 minutes, hence "-0400"; range 2 with -630 and -30 gives -660, hence
  // "+1100". Range 0 leaves the daylight bias out, and a failed reading (-1) gives empty text.
  const Case cases[] = {
      {1, -60, -60, L"+0100"},  {2, -60, -60, L"+0200"},  {1, 300, -60, L"-0500"},
      {2, 300, -60, L"-0400"},  {0, 0, -60, L"+0000"},    {0, -330, -60, L"+0530"},
      {1, 210, -60, L"-0330"},  {0, -345, -60, L"+0545"}, {1, -780, -60, L"+1300"},
      {2, -630, -30, L"+1100"}, {-1, 300, -60, L""},
  };
  test::FakeClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.range << " bias " << c.bias);
    EXPECT_EQ(Zone(Reading(c.range, c.bias, c.daylight_bias), clock).Offset(), c.offset);
  }
}

TEST(CTimeZoneTest, StandardBiasCountsInStandardTime) {
  test::FakeClock clock;
  TimeZoneReading reading = Reading(1, -60);
  reading.record.standard_bias = -30;
  const CTimeZone zone = Zone(reading, clock);
  // Range 1 adds the standard bias: -60 and -30 make -90, which is the offset "+0130". BiasUtc
  // below stays at the bare -60.
  EXPECT_EQ(zone.Bias(), -90);
  EXPECT_EQ(zone.Offset(), L"+0130");
  EXPECT_EQ(zone.BiasUtc(), -60);
  EXPECT_EQ(zone.BiasStandard(), -30);
  EXPECT_EQ(zone.BiasDaylight(), -60);
}

TEST(CTimeZoneTest, RangeNames) {
  test::FakeClock clock;
  EXPECT_EQ(Zone(Reading(0, 0), clock).CurrentRangeName(),
            L"The system cannot determine the current time zone.");
  EXPECT_EQ(Zone(Reading(1, 0), clock).CurrentRangeName(), L"Standard Time");
  EXPECT_EQ(Zone(Reading(2, 0), clock).CurrentRangeName(), L"Daylight Savings Time");
  // An unknown range gives an empty name, unlike a failed reading, whose name carries the error
  // number.
  EXPECT_EQ(Zone(Reading(7, 0), clock).CurrentRangeName(), L"");
  TimeZoneReading failed = Reading(-1, 0);
  failed.error = 87;
  EXPECT_EQ(Zone(failed, clock).CurrentRangeName(), L"System Error (87).");
}

TEST(CTimeZoneTest, FailedReadingReadsAsEmptyAndKeepsItsErrorAfterRecovery) {
  test::FakeClock clock(DateTime{2026, 12, 16, 9, 30, 15});
  // The failed reading is filled with a bias, a name and a rule on purpose: the empty results
  // below then show that its record is ignored.
  TimeZoneReading failed = Reading(-1, 300);
  failed.error = 1450;
  failed.record.standard_name[0] = L'X';
  failed.record.daylight_date = SystemTimeRule{0, 3, 0, 2, 2, 0, 0, 0};
  int calls = 0;
  // Only the first reading fails. The zeros that follow therefore also show that the properties do
  // not read again, since a second reading would bring a bias of 300.
  CTimeZone zone([&] { return ++calls == 1 ? failed : Reading(1, 300); }, clock);
  EXPECT_EQ(zone.Bias(), 0);
  EXPECT_EQ(zone.BiasUtc(), 0);
  EXPECT_EQ(zone.BiasDaylight(), 0);
  EXPECT_EQ(zone.Offset(), L"");
  EXPECT_EQ(zone.NameStandard(), L"");
  EXPECT_EQ(zone.DateDaylight(), kZeroDateTime);
  EXPECT_EQ(zone.TimeUtc(), kZeroDateTime);
  // Local time comes from the clock alone, so it survives the failed reading; UTC needs the bias
  // and does not.
  EXPECT_EQ(zone.TimeLocal(), (DateTime{2026, 12, 16, 9, 30, 15}));
  // Properties read the stored copy; CurrentRange reads again.
  EXPECT_EQ(zone.CurrentRange(), 1);
  EXPECT_EQ(zone.Offset(), L"-0500");
  EXPECT_EQ(zone.CurrentRangeName(), L"Standard Time");
  failed.range = -1;
  CTimeZone again([&] { return failed; }, clock);
  EXPECT_EQ(again.CurrentRangeName(), L"System Error (1450).");
}

TEST(CTimeZoneTest, TransitionDatesOfTheCurrentYear) {
  test::FakeClock clock(DateTime{2026, 7, 1, 12, 0, 0});
  struct Case {
    SystemTimeRule rule;
    DateTime expected;
  };
  // With year 0, the day field counts occurrences of the weekday in the clock's year, and 5 means
  // the last one. October 2026 has only four Sundays, so occurrence 5 gives the 25th, while March
  // has five and gives the 29th. The rule that names 2007 is resolved in 2007. Milliseconds are
  // dropped.
  const Case cases[] = {
      {{0, 3, 0, 5, 2, 0, 0, 0}, {2026, 3, 29, 2, 0, 0}},
      {{0, 3, 0, 2, 2, 0, 0, 0}, {2026, 3, 8, 2, 0, 0}},
      {{0, 11, 0, 1, 2, 0, 0, 0}, {2026, 11, 1, 2, 0, 0}},
      {{0, 10, 0, 5, 3, 0, 0, 0}, {2026, 10, 25, 3, 0, 0}},
      {{0, 2, 6, 4, 23, 59, 59, 999}, {2026, 2, 28, 23, 59, 59}},
      {{2007, 4, 0, 1, 2, 0, 0, 0}, {2007, 4, 1, 2, 0, 0}},
      // Rules no zone with daylight saving uses give the zero date-time.
      {{0, 0, 0, 0, 0, 0, 0, 0}, kZeroDateTime},
      {{0, 13, 0, 1, 0, 0, 0, 0}, kZeroDateTime},
      {{0, 3, 0, 6, 2, 0, 0, 0}, kZeroDateTime},
      {{0, 3, 0, 0, 2, 0, 0, 0}, kZeroDateTime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "month " << c.rule.month << " occurrence " << c.rule.day);
    TimeZoneReading reading = Reading(1, 0);
    reading.record.daylight_date = c.rule;
    // Both dates get the same rule, so every case runs through both accessors.
    reading.record.standard_date = c.rule;
    const CTimeZone zone = Zone(reading, clock);
    EXPECT_EQ(zone.DateDaylight(), c.expected);
    EXPECT_EQ(zone.DateStandard(), c.expected);
  }
}

TEST(CTimeZoneTest, NamesStopAtNulOrAreTrimmedWithout) {
  test::FakeClock clock;
  TimeZoneReading reading = Reading(1, 0);
  const std::wstring standard = L"W. Europe Standard Time";
  std::copy(standard.begin(), standard.end(), reading.record.standard_name.begin());
  std::wstring padded = L"  Padded Daylight Name";
  // The name fills all 32 characters and leaves no NUL, so the reader has to stop at the end of
  // the field and then trim the spaces on both sides.
  padded.resize(32, L' ');
  std::copy(padded.begin(), padded.end(), reading.record.daylight_name.begin());
  const CTimeZone zone = Zone(reading, clock);
  EXPECT_EQ(zone.NameStandard(), L"W. Europe Standard Time");
  EXPECT_EQ(zone.NameDaylight(), L"Padded Daylight Name");
  reading.record.standard_name.fill(L'\0');
  EXPECT_EQ(Zone(reading, clock).NameStandard(), L"");
}

TEST(CTimeZoneTest, TimeUtcAddsTheBias) {
  test::FakeClock clock(DateTime{2026, 12, 31, 21, 30, 5});
  // 21:30:05 plus 300 minutes is 02:30:05 on the next day, which carries through day, month and
  // year.
  EXPECT_EQ(Zone(Reading(1, 300), clock).TimeUtc(), (DateTime{2027, 1, 1, 2, 30, 5}));
  EXPECT_EQ(Zone(Reading(0, -330), clock).TimeUtc(), (DateTime{2026, 12, 31, 16, 0, 5}));
}

// The host's record, derived from the C library's zone, gives the same
// offset as the C library itself.
TEST(CTimeZoneTest, HostRecordMatchesTheCLibrary) {
  const char* saved = std::getenv("TZ");
  // The value is copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string previous = saved ? saved : "";
  for (const char* zone_name :
       {"America/New_York", "Europe/Berlin", "Asia/Kolkata", "Australia/Lord_Howe", "UTC"}) {
    SCOPED_TRACE(zone_name);
    ::setenv("TZ", zone_name, 1);
    ::tzset();
    // The expected offset is taken for the present moment, so the test holds in summer and in
    // winter.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char expected[16];
    std::strftime(expected, sizeof expected, "%z", &local);
    const CTimeZone zone;
    std::wstring wide_expected(expected, expected + std::strlen(expected));
    EXPECT_EQ(zone.Offset(), wide_expected);
  }
  // An unset TZ and an empty one do not mean the same to the C library, so a variable that was
  // absent is removed again.
  if (saved) {
    ::setenv("TZ", previous.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(CTimeZoneTest, HostRecordWritesRecurringRules) {
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  // The range is not checked for New York because it depends on the day the test runs.
  const auto reading = platform::ReadTimeZone();
  EXPECT_EQ(reading.record.bias, 300);
  EXPECT_EQ(reading.record.daylight_bias, -60);
  // Second Sunday of March, 2:00; first Sunday of November, 2:00 (daylight time).
  EXPECT_EQ(reading.record.daylight_date.month, 3);
  // A recurring rule stores the occurrence here, so 2 is the second Sunday and not the 2nd of
  // March.
  EXPECT_EQ(reading.record.daylight_date.day, 2);
  EXPECT_EQ(reading.record.daylight_date.day_of_week, 0);
  EXPECT_EQ(reading.record.daylight_date.hour, 2);
  EXPECT_EQ(reading.record.standard_date.month, 11);
  EXPECT_EQ(reading.record.standard_date.day, 1);
  EXPECT_EQ(reading.record.standard_date.hour, 2);
  ::setenv("TZ", "Asia/Kolkata", 1);
  ::tzset();
  // Kolkata has no daylight saving, and such a zone reports range 0 all year.
  EXPECT_EQ(platform::ReadTimeZone().range, 0);
  ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace quillon
