#pragma once
// The computer's time-zone settings as read-only properties; the mail's
// "Date: " header uses Offset().
#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/time_zone.h"

namespace quillon {

class CTimeZone {
 public:
  // Reads the system's zone now.
  CTimeZone();
  using Reader = std::function<platform::TimeZoneReading()>;
  // Reads the zone through reader, with clock for the local time (tests).
  CTimeZone(Reader reader, const platform::Clock& clock);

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

  Reader reader_;
  const platform::Clock* clock_;
  platform::TimeZoneReading reading_;
  std::uint32_t last_error_ = 0;
};

}  // namespace quillon
