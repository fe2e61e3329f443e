#pragma once
// The logic of the main window frmQuillon: start-up, the two layouts, the
// access gate, the close rules and the guard around the report run. It holds
// every decision; the window only shows what it is told (MainWindowView).
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "app/main_window_view.h"
#include "app/report_window.h"
#include "platform/dialogs.h"

namespace quillon {

// The text after the program name (quoted or not) and the blanks after it,
// taken from the whole command line as the system hands it over.
std::wstring ArgumentText(std::wstring_view command_line);
// The argument text that opens the window unlocked: exactly "sendreport".
bool OpensUnlocked(std::wstring_view argument_text);

inline constexpr int kEnterKey = 13;

// frmQuillon: the main window's logic, one handler per control event.
class frmQuillon final : public ReportWindow {
 public:
  // What the Send button starts once the ticket is in: the whole report
  // (run, mail, outcome), told about this window.
  using ReportAction = std::function<void(ReportWindow&)>;

  frmQuillon(MainWindowView& view, platform::Dialogs& dialogs,
             std::array<std::wstring, 2> access_codes, std::wstring app_folder, ReportAction run);

  // Start-up: the layout chosen by the argument text, the window size and the
  // send panel's place, then the icon file. A failing step is skipped.
  void Form_Load(std::wstring_view argument_text);

  void cmdOK_Click();
  void txtPassword_KeyDown(int key_code);
  void cmdCancel_Click();
  void Command1_Click();
  // A request to close (close box, Alt+F4, WM_CLOSE): true when the window
  // may close now. While a report run is under way the run closes it.
  bool Form_QueryUnload() const;

  Layout layout() const { return layout_; }
  bool running() const { return running_; }

  // ReportWindow, for the report run.
  void ShowWaitState() override;
  void HideWaitLabel() override;
  void ShowWaitText(const std::wstring& text) override;
  std::wstring TicketText() const override;
  void CloseAndEnd() override;

 private:
  void ApplyLayout(Layout layout);
  void SetWindowSize();
  void UnlockAttempt();
  bool Accepts(const std::wstring& code) const;

  MainWindowView& view_;
  platform::Dialogs& dialogs_;
  std::array<std::wstring, 2> access_codes_;
  std::wstring app_folder_;
  ReportAction run_;
  Layout layout_ = Layout::Locked;
  bool running_ = false;
  bool closed_ = false;
};

}  // namespace quillon
