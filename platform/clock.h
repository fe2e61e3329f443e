#pragma once
// Time as the tool reads it. Injected wherever whole seconds matter, so the
// timing rules are tested without sleeping.
#include <chrono>

#include "platform/date_time.h"

namespace quillon::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Never goes back; deadlines are measured on it.
  virtual std::chrono::steady_clock::time_point Monotonic() const = 0;
  // The wall clock (UTC), with its sub-second part.
  virtual std::chrono::system_clock::time_point Wall() const = 0;
  // The local calendar date-time of the wall clock.
  virtual DateTime Local() const = 0;
};

const Clock& SystemClock();

}  // namespace quillon::platform
