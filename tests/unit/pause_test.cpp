#include "app/pause.h"

#include <gtest/gtest.h>

#include <map>

namespace quillon {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;

// A clock that moves only when the loop waits: monotonic and wall time move
// together unless a test sets the wall clock.
class FakeClock final : public platform::Clock {
 public:
  Steady::time_point Monotonic() const override { return monotonic; }
  Wall::time_point Wall() const override { return wall; }
  DateTime Local() const override { return {}; }
  void Advance(Steady::duration by) {
    monotonic += by;
    wall += std::chrono::duration_cast<Wall::duration>(by);
  }
  Steady::time_point monotonic = Steady::time_point{} + 1000h;
  Wall::time_point wall = Wall::time_point{} + 1'700'000'000s;
};

// Runs scheduled events at their time; a wait moves the clock to the next
// event or to the deadline, whichever is first, as a blocking wait would.
class FakeLoop final : public platform::EventLoop {
 public:
  explicit FakeLoop(FakeClock& clock) : clock_(clock) {}
  void pump() override {
    ++pumps;
    while (!events.empty() && events.begin()->first <= clock_.monotonic) {
      auto task = std::move(events.begin()->second);
      events.erase(events.begin());
      task();
    }
  }
  void wait_until(Deadline deadline) override {
    ++waits;
    Deadline until = deadline;
    if (!events.empty()) until = std::min(until, events.begin()->first);
    if (until > clock_.monotonic) clock_.Advance(until - clock_.monotonic);
  }
  void post(std::function<void()> task) override {
    events.emplace(clock_.monotonic, std::move(task));
  }
  bool quit_requested() const override { return quit; }

  std::multimap<Deadline, std::function<void()>> events;
  int pumps = 0;
  int waits = 0;
  bool quit = false;

 private:
  FakeClock& clock_;
};

TEST(PauseTest, EndsAfterMoreThanNAndAtMostNPlusOneSeconds) {
  const Steady::duration offsets[] = {0ms, 1ms, 500ms, 999ms, 999'999us};
  for (const int n : {0, 1, 2, 3}) {
    for (const auto offset : offsets) {
      FakeClock clock;
      clock.wall += std::chrono::duration_cast<Wall::duration>(offset);
      FakeLoop loop(clock);
      const auto start = clock.monotonic;
      Pause(n, loop, clock);
      const auto elapsed = clock.monotonic - start;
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

TEST(PauseTest, EventsAreHandledWhileItWaits) {
  FakeClock clock;
  FakeLoop loop(clock);
  int handled = 0;
  for (auto at : {100ms, 900ms, 1500ms}) {
    loop.events.emplace(clock.monotonic + at, [&] { ++handled; });
  }
  const auto start = clock.monotonic;
  Pause(2, loop, clock);
  EXPECT_EQ(handled, 3);
  EXPECT_EQ(clock.monotonic - start, 3s);
  EXPECT_LE(loop.waits, 5);
}

TEST(PauseTest, SettingTheWallClockDuringAPauseDoesNotStretchIt) {
  for (const auto jump : {-1h, 1h, -24h * 365}) {
    FakeClock clock;
    FakeLoop loop(clock);
    loop.events.emplace(clock.monotonic + 200ms,
                        [&] { clock.wall += std::chrono::duration_cast<Wall::duration>(jump); });
    const auto start = clock.monotonic;
    Pause(3, loop, clock);
    EXPECT_EQ(clock.monotonic - start, 4s)
        << std::chrono::duration_cast<std::chrono::hours>(jump).count();
  }
}

TEST(PauseTest, AQuitRequestEndsTheWait) {
  FakeClock clock;
  FakeLoop loop(clock);
  loop.events.emplace(clock.monotonic + 300ms, [&] { loop.quit = true; });
  const auto start = clock.monotonic;
  Pause(3, loop, clock);
  EXPECT_EQ(clock.monotonic - start, 300ms);
}

TEST(PauseTest, ANegativeCountReturnsAfterOnePassOfEvents) {
  FakeClock clock;
  FakeLoop loop(clock);
  const auto start = clock.monotonic;
  Pause(-1, loop, clock);
  EXPECT_EQ(clock.monotonic, start);
  EXPECT_EQ(loop.pumps, 1);
}

TEST(PauseTest, DeadlineIsAlignedToTheNextWallClockSecond) {
  const auto monotonic = Steady::time_point{} + 5s;
  const auto wall = Wall::time_point{} + 1'700'000'000s + 250ms;
  EXPECT_EQ(PauseDeadline(2, wall, monotonic), monotonic + 2750ms);
  EXPECT_EQ(PauseDeadline(0, wall, monotonic), monotonic + 750ms);
  // Before 1970 the second still starts at the lower boundary.
  const auto before_epoch = Wall::time_point{} - 10s + 250ms;
  EXPECT_EQ(PauseDeadline(0, before_epoch, monotonic), monotonic + 750ms);
}

}  // namespace
}  // namespace quillon
