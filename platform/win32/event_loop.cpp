#include "platform/event_loop.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <utility>

#include "platform/win32/event_loop_win32.h"

namespace quillon::platform {
namespace {

class WindowsEventLoop final : public EventLoop {
 public:
  void pump() override {
    std::deque<std::function<void()>> tasks;
    tasks.swap(tasks_);
    for (auto& task : tasks) task();
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // A WM_QUIT taken inside a nested wait is posted again, as modal
        // loops do, so the outer loop (or a message box's own loop) sees it
        // too; every wait sees quit_requested() and ends.
        quit_ = true;
        exit_code_ = static_cast<int>(msg.wParam);
        PostQuitMessage(exit_code_);
        break;
      }
      if (dialog_ != nullptr && IsDialogMessageW(dialog_, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (callback_failure_) std::rethrow_exception(std::exchange(callback_failure_, nullptr));
    }
  }

  void wait_until(Deadline deadline) override {
    if (quit_ || !tasks_.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (deadline <= now) return;
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    const DWORD timeout = static_cast<DWORD>(std::min<long long>(remaining, 60'000));
    // MWMO_INPUTAVAILABLE: also wake for messages that arrived before the wait.
    MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }

  void post(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
  bool quit_requested() const override { return quit_; }

  HWND dialog_ = nullptr;
  int exit_code_ = 0;
  std::exception_ptr callback_failure_;

 private:
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
};

WindowsEventLoop& Loop() {
  static WindowsEventLoop loop;
  return loop;
}

}  // namespace

EventLoop& UiEventLoop() { return Loop(); }
void SetDialogWindow(HWND window) { Loop().dialog_ = window; }
int QuitExitCode() { return Loop().exit_code_; }
void KeepCallbackFailure(std::exception_ptr failure) {
  // The first failure wins; a later one comes from the unwinding state.
  if (!Loop().callback_failure_) Loop().callback_failure_ = std::move(failure);
}
HWND DialogOwner() { return Loop().dialog_; }

}  // namespace quillon::platform
