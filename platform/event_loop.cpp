/*
 * Alternates delivering events with blocking for more until a wait is over.
 */
#include "platform/event_loop.h"

namespace quillon::platform {

bool PumpUntil(EventLoop& loop, const Clock& clock, EventLoop::Deadline deadline,
               const std::function<bool()>& done) {
  for (;;) {
    if (done()) return true;
    loop.pump();
    // An event just delivered may have met the condition, which then wins over a quit or a passed
    // deadline.
    if (done()) return true;
    if (loop.quit_requested() || clock.Monotonic() >= deadline) return false;
    loop.wait_until(deadline);
  }
}

}  // namespace quillon::platform
