#pragma once
// The send's time limit: it gives up on the first whole-second step of the
// wall clock that lies more than 60 seconds after the last sign of progress
// (60 to 61 s later), measured on the monotonic clock. Counting from the
// last byte sent or the last whole reply received, not from the connection
// request, lets a large message go out over a slow uplink (RFC 5321 4.5.3.2
// times each command, not the whole transaction); the bytes of a reply that
// is still coming are no progress, or a relay could hold a send for ever.
#include <chrono>

#include "platform/clock.h"

namespace quillon {

class ProgressDeadline {
 public:
  static constexpr std::chrono::seconds kLimit{60};

  explicit ProgressDeadline(const platform::Clock& clock) : clock_(clock) { NoteProgress(); }

  void NoteProgress() {
    using namespace std::chrono;
    const auto wall = clock_.Wall().time_since_epoch();
    auto fraction = duration_cast<steady_clock::duration>(wall - floor<seconds>(wall));
    // Whole seconds: "more than 60" first holds one second past the limit,
    // counted from the start of the second in which progress was seen.
    at_ = clock_.Monotonic() - fraction + kLimit + seconds(1);
  }

  std::chrono::steady_clock::time_point At() const { return at_; }
  bool Passed() const { return clock_.Monotonic() >= at_; }

 private:
  const platform::Clock& clock_;
  std::chrono::steady_clock::time_point at_;
};

}  // namespace quillon
