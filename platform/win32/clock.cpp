/*
 * Gives monotonic, wall and local time through one object without state. It is built on the first
 * SystemClock call and then shared, so callers hold a reference and own nothing.
 */
#include "platform/clock.h"

#include <windows.h>

#include "platform/calendar.h"

namespace quillon::platform {
namespace {

class WindowsClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Monotonic() const override {
    return std::chrono::steady_clock::now();
  }
  std::chrono::system_clock::time_point Wall() const override {
    return std::chrono::system_clock::now();
  }
  DateTime Local() const override { return LocalNow(); }
};

}  // namespace

const Clock& SystemClock() {
  static const WindowsClock clock;
  return clock;
}

}  // namespace quillon::platform
