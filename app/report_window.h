#pragma once
// What the report run needs of the main window; the window implements it,
// tests use a recording stand-in.
#include <string>

namespace quillon {

class ReportWindow {
 public:
  virtual ~ReportWindow() = default;
  // Shows lblwait and the wait pointer, and paints them at once.
  virtual void ShowWaitState() = 0;
  // Hides lblwait; the wait pointer stays until the window closes.
  virtual void HideWaitLabel() = 0;
  // Puts the text into lblwait and paints it at once. A stand-in without a
  // label shows nothing.
  virtual void ShowWaitText(const std::wstring& /*text*/) {}
  // txtTicketNumber exactly as typed.
  virtual std::wstring TicketText() const = 0;
  // Closes the window, restores the default pointer and ends the program.
  virtual void CloseAndEnd() = 0;
};

}  // namespace quillon
