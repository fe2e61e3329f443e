/*
 * Checks how long Pause waits and when PauseDeadline falls. A fake clock and event loop make the
 * durations exact, so most tests compare for equality instead of allowing a tolerance. Events
 * scheduled on the loop act in the middle of a pause: they count, move the wall clock or ask to
 * quit.
 */
#include "app/pause.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/fake_clock.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;

using test::FakeLoop;

using test::FakeClock;

// The pause rules count from whole wall-clock seconds: start on one.
FakeClock OnWholeSecond() {
  FakeClock clock;
  clock.SetWall(std::chrono::floor<std::chrono::seconds>(clock.Wall()));
  return clock;
}

// With n = 2 and a start 500 ms into a second, the pause lasts 3 s - 0.5 s = 2.5 s. Only a start
// exactly on a second takes the full n + 1.
TEST(PauseTest, EndsAfterMoreThanNAndAtMostNPlusOneSeconds) {
  // The last offset lies one microsecond before the boundary: with n = 0 the pause is then 1 us
  // long, still more than zero.
  const Steady::duration offsets[] = {0ms, 1ms, 500ms, 999ms, 999'999us};
  for (const int n : {0, 1, 2, 3}) {
    for (const auto offset : offsets) {
      FakeClock clock = OnWholeSecond();
      clock.SetWall(clock.Wall() + std::chrono::duration_cast<Wall::duration>(offset));
      FakeLoop loop(clock);
      const auto start = clock.Monotonic();
      Pause(n, loop, clock);
      const auto elapsed = clock.Monotonic() - start;
      // The whole-second rule: it ends exactly when the wall clock reaches the
      // (n + 1)th second boundary after the start reading.
      EXPECT_EQ(elapsed, std::chrono::seconds(n + 1) - offset) << n << " from +" << offset.count();
      EXPECT_GT(elapsed, std::chrono::seconds(n));
      EXPECT_LE(elapsed, std::chrono::seconds(n + 1));
      // Blocks instead of spinning: one wait, nothing more.
      EXPECT_LE(loop.waits, 2);
    }
  }
}

// Starting on a whole second, Pause(2) lasts 3 s, so the three events fall inside it and must not
// shorten it.
TEST(PauseTest, EventsAreHandledWhileItWaits) {
  FakeClock clock = OnWholeSecond();
  FakeLoop loop(clock);
  int handled = 0;
  for (auto at : {100ms, 900ms, 1500ms}) {
    loop.At(at, [&] { ++handled; });
  }
  const auto start = clock.Monotonic();
  Pause(2, loop, clock);
  EXPECT_EQ(handled, 3);
  EXPECT_EQ(clock.Monotonic() - start, 3s);
  EXPECT_LE(loop.waits, 5);
}

// The end has to be fixed on the monotonic clock at the start. Measured on the wall clock, a jump
// back of an hour would add an hour, and a jump forward would end the pause at once.
TEST(PauseTest, SettingTheWallClockDuringAPauseDoesNotStretchIt) {
  for (const auto jump : {-1h, 1h, -24h * 365}) {
    FakeClock clock = OnWholeSecond();
    FakeLoop loop(clock);
    loop.At(200ms, [&] {
      clock.SetWall(clock.Wall() + std::chrono::duration_cast<Wall::duration>(jump));
    });
    const auto start = clock.Monotonic();
    Pause(3, loop, clock);
    EXPECT_EQ(clock.Monotonic() - start, 4s)
        << std::chrono::duration_cast<std::chrono::hours>(jump).count();
  }
}

// Without the request this pause would last 4 s.
TEST(PauseTest, AQuitRequestEndsTheWait) {
  FakeClock clock = OnWholeSecond();
  FakeLoop loop(clock);
  loop.At(300ms, [&] { loop.quit = true; });
  const auto start = clock.Monotonic();
  Pause(3, loop, clock);
  EXPECT_EQ(clock.Monotonic() - start, 300ms);
}

// For n = -1 the deadline is the start itself, yet events are still pumped once.
TEST(PauseTest, ANegativeCountReturnsAfterOnePassOfEvents) {
  FakeClock clock = OnWholeSecond();
  FakeLoop loop(clock);
  const auto start = clock.Monotonic();
  Pause(-1, loop, clock);
  EXPECT_EQ(clock.Monotonic(), start);
  EXPECT_EQ(loop.pumps, 1);
}

TEST(PauseTest, DeadlineIsAlignedToTheNextWallClockSecond) {
  const auto monotonic = Steady::time_point{} + 5s;
  const auto wall = Wall::time_point{} + 1'700'000'000s + 250ms;
  // 250 ms into a second the next boundary is 750 ms away, and two more seconds make 2750 ms.
  EXPECT_EQ(PauseDeadline(2, wall, monotonic), monotonic + 2750ms);
  EXPECT_EQ(PauseDeadline(0, wall, monotonic), monotonic + 750ms);
  // Before 1970 the second still starts at the lower boundary.
  const auto before_epoch = Wall::time_point{} - 10s + 250ms;
  // The wall time is -9.75 s, whose second starts at -10, so the next boundary is 750 ms away.
  // Rounding toward zero would start from -9 and give 1750 ms.
  EXPECT_EQ(PauseDeadline(0, before_epoch, monotonic), monotonic + 750ms);
}

}  // namespace
}  // namespace quillon
