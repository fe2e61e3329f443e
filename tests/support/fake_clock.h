#pragma once
// Time for tests: a clock that moves only when a test (or a fake wait) moves
// it, an event loop whose waits move that clock instead of sleeping, and one
// that pumps the real loop (for real sockets) while its waits move the clock.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/event_loop.h"

namespace quillon::test {

class FakeClock final : public platform::Clock {
 public:
  // The wall clock starts a quarter second into its second.
  explicit FakeClock(DateTime local = DateTime{2024, 3, 7, 14, 5, 9}) : local_(local) {}

  std::chrono::steady_clock::time_point Monotonic() const override { return monotonic_; }
  std::chrono::system_clock::time_point Wall() const override { return wall_; }
  DateTime Local() const override { return local_; }

  // Moves the monotonic and the wall clock together; the local time follows
  // the wall clock's whole seconds.
  void Advance(std::chrono::steady_clock::duration step) {
    const auto before = std::chrono::floor<std::chrono::seconds>(wall_.time_since_epoch());
    monotonic_ += step;
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step);
    const auto after = std::chrono::floor<std::chrono::seconds>(wall_.time_since_epoch());
    local_ = AddSeconds(local_, (after - before).count());
  }
  void SetLocal(const DateTime& local) { local_ = local; }
  // A change of the system clock: the wall clock alone moves.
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
  std::chrono::system_clock::time_point wall_{std::chrono::seconds(1'709'820'309) +
                                              std::chrono::milliseconds(250)};
  DateTime local_;
};

// Runs the tasks scheduled on it when the clock reaches their time; a wait
// moves the clock to the next task or to the deadline, whichever comes
// first, as a blocking wait would.
class FakeLoop final : public platform::EventLoop {
 public:
  explicit FakeLoop(FakeClock& clock) : clock_(clock) {}

  void pump() override {
    ++pumps;
    while (!events.empty() && events.begin()->first <= clock_.Monotonic()) {
      auto task = std::move(events.begin()->second);
      events.erase(events.begin());
      task();
    }
  }
  void wait_until(Deadline deadline) override {
    ++waits;
    Deadline until = deadline;
    if (!events.empty() && events.begin()->first < until) until = events.begin()->first;
    if (until > clock_.Monotonic()) clock_.Advance(until - clock_.Monotonic());
  }
  void post(std::function<void()> task) override {
    events.emplace(clock_.Monotonic(), std::move(task));
  }
  bool quit_requested() const override { return quit; }

  // Schedules a task at a time after now.
  void At(std::chrono::steady_clock::duration after, std::function<void()> task) {
    events.emplace(clock_.Monotonic() + after, std::move(task));
  }

  std::multimap<Deadline, std::function<void()>> events;
  int pumps = 0;
  int waits = 0;
  bool quit = false;

 private:
  FakeClock& clock_;
};

// For tests of the send's time limit over real sockets: pumps the real UI
// loop but, when asked to wait, lets a little real time pass for the peer
// and then moves the fake clock forward by at most step.
class WarpLoop final : public platform::EventLoop {
 public:
  WarpLoop(FakeClock& clock, std::chrono::milliseconds step) : clock_(clock), step_(step) {}

  void pump() override { real_.pump(); }
  void wait_until(Deadline deadline) override {
    real_.wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    const auto left = deadline - clock_.Monotonic();
    if (left > Deadline::duration::zero()) {
      clock_.Advance(std::min<Deadline::duration>(step_, left));
    }
  }
  void post(std::function<void()> task) override { real_.post(std::move(task)); }
  bool quit_requested() const override { return real_.quit_requested(); }

 private:
  FakeClock& clock_;
  std::chrono::milliseconds step_;
  platform::EventLoop& real_ = platform::UiEventLoop();
};

}  // namespace quillon::test
