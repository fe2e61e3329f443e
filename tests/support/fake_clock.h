#pragma once
// A clock that moves only when a test moves it.
#include <chrono>

#include "platform/clock.h"
#include "util/date_time.h"

namespace quillon::test {

class FakeClock final : public platform::Clock {
 public:
  explicit FakeClock(DateTime local = DateTime{2026, 3, 15, 10, 0, 0}) : local_(local) {}

  std::chrono::steady_clock::time_point Monotonic() const override { return monotonic_; }
  std::chrono::system_clock::time_point Wall() const override { return wall_; }
  DateTime Local() const override { return local_; }

  void SetLocal(const DateTime& local) { local_ = local; }
  // Moves every reading forward together; the local time follows whole seconds.
  void Advance(std::chrono::milliseconds step) {
    const auto before = std::chrono::floor<std::chrono::seconds>(wall_.time_since_epoch());
    monotonic_ += step;
    wall_ += step;
    const auto after = std::chrono::floor<std::chrono::seconds>(wall_.time_since_epoch());
    local_ = AddSeconds(local_, (after - before).count());
  }
  void SetWall(std::chrono::system_clock::time_point wall) { wall_ = wall; }

 private:
  static DateTime AddSeconds(DateTime value, long long seconds) {
    const long long total = value.second + seconds;
    const long long minutes = total >= 0 ? total / 60 : (total - 59) / 60;
    DateTime result = AddMinutes(value, minutes);
    result.second = static_cast<int>(total - minutes * 60);
    return result;
  }

  std::chrono::steady_clock::time_point monotonic_{std::chrono::hours(1000)};
  std::chrono::system_clock::time_point wall_{std::chrono::seconds(1'773'568'800)};
  DateTime local_;
};

}  // namespace quillon::test
