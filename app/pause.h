#pragma once
// Waits while the window keeps processing its events. The wait ends once the
// wall clock's whole seconds since the start exceed n: after more than n and
// at most n + 1 seconds. It blocks in the event loop between events instead
// of polling, and its deadline runs on the monotonic clock, so setting the
// system clock during a pause neither stretches nor cuts it.
#include "platform/clock.h"
#include "platform/event_loop.h"

namespace quillon {

void Pause(int seconds, platform::EventLoop& loop, const platform::Clock& clock);

// The monotonic deadline of a pause started at the given readings of the two
// clocks: the next whole wall-clock second after the start, plus n seconds.
platform::EventLoop::Deadline PauseDeadline(int seconds,
                                            std::chrono::system_clock::time_point wall_start,
                                            std::chrono::steady_clock::time_point monotonic_start);

}  // namespace quillon
