#pragma once
// The send's progress in lblwait: once a send has lasted more than a second,
// "Please wait.. " and the percentage of the message handed to the network,
// changed at most four times a second so the label does not flicker and the
// window has time to paint.
#include <chrono>
#include <optional>

#include "app/report_window.h"
#include "mail/send_progress.h"
#include "platform/clock.h"

namespace quillon {

class SendProgressDisplay final : public SendProgress {
 public:
  static constexpr std::chrono::milliseconds kQuietStart{1000};
  static constexpr std::chrono::milliseconds kMinInterval{250};

  SendProgressDisplay(ReportWindow& window, const platform::Clock& clock)
      : window_(window), clock_(clock) {}

  // The first call marks the start of the send.
  void OnSendProgress(int percent) override;

 private:
  ReportWindow& window_;
  const platform::Clock& clock_;
  std::optional<std::chrono::steady_clock::time_point> start_;
  std::optional<std::chrono::steady_clock::time_point> shown_at_;
  int shown_percent_ = -1;
};

}  // namespace quillon
