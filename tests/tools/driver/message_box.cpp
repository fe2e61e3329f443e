#include "tests/tools/driver/message_box.h"

#include "tests/tools/driver/window_access.h"

namespace quillon::driver {
namespace {

// The box's text control has the id 0xFFFF on Windows and under Wine.
constexpr int kBoxTextId = 0xFFFF;

bool ShowsIcon(HWND child) {
  if (ClassOf(child) != L"Static" || (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
    return false;
  }
  // Only whether there is one: icon handles are not comparable across
  // processes under Wine, so the image itself is checked on a screenshot.
  DWORD_PTR icon = 0;
  SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kReplyLimitMs, &icon);
  return icon != 0;
}

}  // namespace

HWND FindMessageBox(HWND owner) {
  DWORD pid = 0;
  GetWindowThreadProcessId(owner, &pid);
  return FindProcessWindow(pid, L"#32770", owner);
}

bool WaitUntilReady(HWND box, DWORD timeout_ms) {
  return WaitFor([&] { return IsWindowVisible(box) != FALSE; }, timeout_ms) && WaitUntilIdle(box);
}

BoxContents ReadMessageBox(HWND box) {
  BoxContents contents;
  contents.title = TextOf(box);
  contents.text = TextOf(GetDlgItem(box, kBoxTextId));
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == L"Button" && IsWindowVisible(child)) contents.buttons.push_back(child);
    if (ShowsIcon(child)) contents.has_icon = true;
  }
  return contents;
}

HWND ButtonWithText(const BoxContents& box, const std::wstring& text) {
  for (HWND button : box.buttons) {
    if (TextOf(button) == text) return button;
  }
  return nullptr;
}

bool ClickAndWaitClosed(HWND box, HWND button) {
  PostClick(button);
  return WaitFor([&] { return !IsWindow(box); }, 5000);
}

}  // namespace quillon::driver
