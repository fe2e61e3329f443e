/*
 * Thins a send's frequent progress calls to occasional label updates, timed by the monotonic clock
 * so that changing the system time cannot disturb them.
 */
#include "app/send_progress_display.h"

#include <string>

namespace quillon {

void SendProgressDisplay::OnSendProgress(int percent) {
  const auto now = clock_.Monotonic();
  if (!start_) start_ = now;
  if (now - *start_ <= kQuietStart) return;
  if (percent == shown_percent_) return;
  if (shown_at_ && now - *shown_at_ < kMinInterval) return;
  shown_at_ = now;
  shown_percent_ = percent;
  window_.ShowWaitText(L"Please wait.. " + std::to_wstring(percent) + L"%");
}

}  // namespace quillon
