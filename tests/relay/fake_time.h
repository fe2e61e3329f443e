#pragma once
// Time for tests of the send's time limit: a loop that pumps the real UI
// loop but, when asked to wait, lets a little real time pass for the peer and
// then moves the fake clock forward.
#include <algorithm>
#include <chrono>

#include "platform/event_loop.h"
#include "tests/support/fake_clock.h"

namespace quillon::test {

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
