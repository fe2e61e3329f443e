#pragma once
// The main window as the report run and the mail step see it, recording
// what they do to it.
#include <functional>
#include <string>
#include <vector>

#include "app/report_window.h"

namespace quillon::test {

class RecordingReportWindow final : public ReportWindow {
 public:
  // events, when given, receives "wait state", "hide lblwait", "read ticket"
  // and "close" in the order they happen.
  explicit RecordingReportWindow(std::vector<std::wstring>* events = nullptr) : events_(events) {}

  void ShowWaitState() override {
    ++wait_states;
    Note(L"wait state");
    if (on_wait_state) on_wait_state();
  }
  void HideWaitLabel() override { Note(L"hide lblwait"); }
  std::wstring TicketText() const override {
    Note(L"read ticket");
    return ticket;
  }
  void CloseAndEnd() override {
    closed = true;
    Note(L"close");
  }

  std::wstring ticket;
  int wait_states = 0;
  bool closed = false;
  // Runs when the wait state shows, to look at the files at that moment.
  std::function<void()> on_wait_state;

 private:
  void Note(const wchar_t* event) const {
    if (events_ != nullptr) events_->push_back(event);
  }
  std::vector<std::wstring>* events_;
};

}  // namespace quillon::test
