#include "app/main_window.h"

#include <utility>

#include "app/run_step.h"
#include "platform/files.h"
#include "util/paths.h"

namespace quillon {
namespace {

bool IsBlank(wchar_t ch) { return ch == L' ' || ch == L'\t'; }

}  // namespace

std::wstring ArgumentText(std::wstring_view command_line) {
  std::size_t i = 0;
  if (!command_line.empty() && command_line.front() == L'"') {
    const auto close = command_line.find(L'"', 1);
    i = close == std::wstring_view::npos ? command_line.size() : close + 1;
  } else {
    while (i < command_line.size() && !IsBlank(command_line[i])) ++i;
  }
  while (i < command_line.size() && IsBlank(command_line[i])) ++i;
  return std::wstring(command_line.substr(i));
}

bool OpensUnlocked(std::wstring_view argument_text) { return argument_text == L"sendreport"; }

frmQuillon::frmQuillon(MainWindowView& view, platform::Dialogs& dialogs,
                       std::array<std::wstring, 2> access_codes, std::wstring app_folder,
                       ReportAction run)
    : view_(view),
      dialogs_(dialogs),
      access_codes_(std::move(access_codes)),
      app_folder_(std::move(app_folder)),
      run_(std::move(run)) {}

void frmQuillon::Form_Load(std::wstring_view argument_text) {
  RunStep([&] { ApplyLayout(OpensUnlocked(argument_text) ? Layout::Unlocked : Layout::Locked); });
  RunStep([&] {
    SetWindowSize();
    view_.SetSendPanelTop(kSendPanelTopTwips);
  });
  RunStep([&] {
    const std::wstring icon = AddBackslash(app_folder_) + L"kvicon.ico";
    // An unreadable file leaves the built-in icon, without a message.
    if (platform::FileExists(icon)) (void)view_.LoadIconFile(icon);
  });
}

void frmQuillon::cmdOK_Click() { UnlockAttempt(); }

void frmQuillon::txtPassword_KeyDown(int key_code) {
  if (key_code == kEnterKey) UnlockAttempt();
}

void frmQuillon::cmdCancel_Click() {
  if (Form_QueryUnload()) view_.Close();
}

bool frmQuillon::Form_QueryUnload() const { return !running_; }

void frmQuillon::Command1_Click() {
  // The run processes window events while it waits: a second press, or a
  // close request, must not start a second run or pull the window away.
  if (running_ || closed_ || layout_ != Layout::Unlocked) return;
  running_ = true;
  view_.SetSendEnabled(false);
  view_.SetWaitPointer(true);
  if (run_) RunStep([&] { run_(*this); });
  // One run per program start: a run that returned without closing the
  // window would leave a window nobody may close.
  if (!closed_) CloseAndEnd();
}

void frmQuillon::ShowWaitState() {
  view_.SetWaitPointer(true);
  view_.SetWaitLabelVisible(true);
}

void frmQuillon::HideWaitLabel() { view_.SetWaitLabelVisible(false); }

void frmQuillon::ShowWaitText(const std::wstring& text) {
  // Only while a run shows the label: a late report after the window has
  // closed has nowhere to go.
  if (running_ && !closed_) view_.SetWaitLabelText(text);
}

std::wstring frmQuillon::TicketText() const { return view_.TicketText(); }

void frmQuillon::CloseAndEnd() {
  if (closed_) return;
  closed_ = true;
  view_.SetWaitPointer(false);
  view_.Close();
}

void frmQuillon::ApplyLayout(Layout layout) {
  layout_ = layout;
  view_.ShowLayout(layout);
}

void frmQuillon::SetWindowSize() { view_.SetOuterSize(kWindowWidthTwips, kWindowHeightTwips); }

bool frmQuillon::Accepts(const std::wstring& code) const {
  // An empty code never unlocks, even when a configured code is empty.
  if (code.empty()) return false;
  return code == access_codes_[0] || code == access_codes_[1];
}

void frmQuillon::UnlockAttempt() {
  if (layout_ != Layout::Locked || closed_) return;
  const std::wstring typed = view_.PasswordText();
  if (!Accepts(typed)) {
    dialogs_.ShowMessage(L"Incorrect password.", platform::MessageIcon::Stop);
    view_.ClearPassword();
    return;
  }
  ApplyLayout(Layout::Unlocked);
  SetWindowSize();
}

}  // namespace quillon
