/*
 * Pause reads both clocks back to back, and PauseDeadline turns the pair into a single monotonic
 * deadline for the event loop.
 */
#include "app/pause.h"

namespace quillon {

platform::EventLoop::Deadline PauseDeadline(int seconds,
                                            std::chrono::system_clock::time_point wall_start,
                                            std::chrono::steady_clock::time_point monotonic_start) {
  using namespace std::chrono;
  // A negative count ends at the first check, as "whole seconds > n" does.
  if (seconds < 0) return monotonic_start;
  const auto into_second = wall_start - floor<std::chrono::seconds>(wall_start);
  // Started 0.3 s into a wall second with n = 2, the wait is 2 + 1 - 0.3 = 2.7 s; started exactly
  // on a second, it is the full 3 s.
  const auto length = std::chrono::seconds(seconds) + 1s - into_second;
  return monotonic_start + duration_cast<steady_clock::duration>(length);
}

void Pause(int seconds, platform::EventLoop& loop, const platform::Clock& clock) {
  const auto wall_start = clock.Wall();
  const auto monotonic_start = clock.Monotonic();
  const auto deadline = PauseDeadline(seconds, wall_start, monotonic_start);
  platform::PumpUntil(loop, clock, deadline, [] { return false; });
}

}  // namespace quillon
