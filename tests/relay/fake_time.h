#pragma once
// Time for tests of the send's time limit: a clock that moves only when told,
// and a loop that pumps the real UI loop but, when asked to wait, lets a
// little real time pass for the peer and then moves the clock forward.
#include <algorithm>
#include <chrono>

#include "platform/clock.h"
#include "platform/event_loop.h"

namespace quillon::test {

class FakeClock final : public platform::Clock {
 public:
  FakeClock() {
    // A fixed local time; the wall clock a quarter second into its second.
    wall_ = std::chrono::system_clock::time_point(std::chrono::seconds(1'709'820'309)) +
            std::chrono::milliseconds(250);
  }
  std::chrono::steady_clock::time_point Monotonic() const override { return mono_; }
  std::chrono::system_clock::time_point Wall() const override { return wall_; }
  DateTime Local() const override { return local_; }

  void Advance(std::chrono::steady_clock::duration step) {
    mono_ += step;
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step);
  }
  void SetLocal(const DateTime& local) { local_ = local; }

 private:
  std::chrono::steady_clock::time_point mono_ =
      std::chrono::steady_clock::time_point() + std::chrono::hours(1000);
  std::chrono::system_clock::time_point wall_;
  DateTime local_{2024, 3, 7, 14, 5, 9};
};

class WarpLoop final : public platform::EventLoop {
 public:
  WarpLoop(FakeClock& clock, std::chrono::milliseconds step) : clock_(clock), step_(step) {}

  void pump() override { real_.pump(); }
  void wait_until(Deadline deadline) override {
    ++waits_;
    real_.wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    const auto left = deadline - clock_.Monotonic();
    if (left > Deadline::duration::zero()) {
      clock_.Advance(std::min<Deadline::duration>(step_, left));
    }
  }
  void post(std::function<void()> task) override { real_.post(std::move(task)); }
  bool quit_requested() const override { return real_.quit_requested(); }

  int waits() const { return waits_; }

 private:
  FakeClock& clock_;
  std::chrono::milliseconds step_;
  platform::EventLoop& real_ = platform::UiEventLoop();
  int waits_ = 0;
};

}  // namespace quillon::test
