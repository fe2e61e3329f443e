#pragma once
// Everything runs on one thread. The loop delivers window messages, socket
// events and posted tasks; waits that keep the window alive pump it and then
// block in wait_until, so none of them spins.
#include <chrono>
#include <functional>

#include "platform/clock.h"

namespace quillon::platform {

class EventLoop {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  virtual ~EventLoop() = default;

  // Delivers every pending event, then returns.
  virtual void pump() = 0;
  // Blocks until an event is pending or the deadline passes; delivers nothing.
  virtual void wait_until(Deadline deadline) = 0;
  // Queues a task that the next pump() runs (the host's stand-in for PostMessage).
  virtual void post(std::function<void()> task) = 0;
  // True once the program was asked to end (WM_QUIT); every wait then ends.
  virtual bool quit_requested() const = 0;
};

// The user-interface thread's loop.
EventLoop& UiEventLoop();

// The one wait helper: pumps events until done() holds, the deadline passes
// or the program is asked to end. Returns done(). Blocks between events.
bool PumpUntil(EventLoop& loop, const Clock& clock, EventLoop::Deadline deadline,
               const std::function<bool()>& done);

}  // namespace quillon::platform
