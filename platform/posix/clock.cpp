/*
 * Reads the standard steady and system clocks, and derives local time from the same wall clock
 * reading that Wall() gives.
 */
#include "platform/clock.h"

#include <ctime>

namespace quillon::platform {
namespace {

class HostClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Monotonic() const override {
    return std::chrono::steady_clock::now();
  }
  std::chrono::system_clock::time_point Wall() const override {
    return std::chrono::system_clock::now();
  }
  DateTime Local() const override {
    const std::time_t now = std::chrono::system_clock::to_time_t(Wall());
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 become January 2000.
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }
};

}  // namespace

const Clock& SystemClock() {
  static const HostClock clock;
  return clock;
}

}  // namespace quillon::platform
