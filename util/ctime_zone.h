#pragma once
// The computer's time-zone settings as read-only properties; the mail's
// "Date: " header uses Offset().
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/time_zone.h"
#include "util/date_time.h"

namespace quillon {

class CTimeZone {
 public:
  // Reads the system's zone now.
  CTimeZone();
  // A given reading and clock, for tests; Refresh() keeps using the reader.
  CTimeZone(platform::TimeZoneReading reading, const platform::Clock& clock);

  std::int32_t Bias() const;
  std::int32_t BiasDaylight() const;
  std::int32_t BiasStandard() const;
  std::int32_t BiasUtc() const;
  std::int32_t CurrentRange();
  std::wstring CurrentRangeName() const;
  DateTime DateDaylight() const;
  DateTime DateStandard() const;
  DateTime TimeLocal() const;
  DateTime TimeUtc() const;
  std::wstring NameDaylight() const;
  // "+0100", "-0500": the zone offset for a mail "Date: " header; empty when
  // the zone cannot be read.
  std::wstring Offset() const;
  std::wstring NameStandard() const;
  void Refresh();

 private:
  DateTime TransitionDate(const platform::SystemTimeRule& rule) const;

  platform::TimeZoneReading reading_;
  std::uint32_t last_error_ = 0;
  const platform::Clock* clock_;
  bool fixed_ = false;
};

}  // namespace quillon
