// The access code gate: wrong codes rejected with the same box, the built-in
// codes and configured ones unlocking, by OK and by Enter.
#include <cstdio>

#include "tests/tools/driver/app_process.h"
#include "tests/tools/driver/cases.h"
#include "tests/tools/driver/checks.h"
#include "tests/tools/driver/expected_layout.h"
#include "tests/tools/driver/installed_copy.h"
#include "tests/tools/driver/message_box.h"
#include "tests/tools/driver/window_access.h"

namespace quillon::driver {
namespace {

// The rejection box: its text, title, stop icon and single OK button; closed
// with a posted click, after which the code box is empty. Returns false when
// no box came.
bool CheckAndCloseRejection(const App& app) {
  HWND box = app.WaitForMessageBox(10000);
  CHECK(box != nullptr);
  if (box == nullptr) return false;
  const BoxContents contents = ReadMessageBox(box);
  CHECK_TEXT(contents.title, L"Quillon");
  CHECK_TEXT(contents.text, L"Incorrect password.");
  CHECK(contents.buttons.size() == 1);
  CHECK(contents.has_icon);
  HWND ok = ButtonWithText(contents, L"OK");
  CHECK(ok != nullptr);
  if (ok == nullptr) return false;
  CHECK(ClickAndWaitClosed(box, ok));
  // Emptied once the box has returned.
  HWND password = app.Control(L"txtPassword");
  CHECK(WaitFor([&] { return TextOf(password).empty(); }, 5000));
  return true;
}

void PressEnter(HWND control) {
  PostMessageW(control, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  PostMessageW(control, WM_CHAR, L'\r', 0x001C0001);
  PostMessageW(control, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC01C0001u));
}

}  // namespace

void WrongCodes(const std::wstring& exe) {
  App app(exe, L"");
  CHECK(app.started());
  if (!app.started()) return;
  HWND password = app.Control(L"txtPassword");
  HWND ok = app.Control(L"cmdOK");
  // Wrong case, empty, and a right code with a blank: each rejected the same way.
  for (const wchar_t* typed : {L"Quorn", L"", L"bristow "}) {
    SetText(password, typed);
    PostClick(ok);
    if (!CheckAndCloseRejection(app)) return;
    CHECK(IsWindowVisible(app.Control(L"frPassword")));
    CHECK(!IsWindowVisible(app.Control(L"frTicketID")));
  }
  // The same through Enter in the box, after a click into it.
  PostMessageW(password, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(password, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  CHECK(WaitFor([&] { return app.Focus() == password; }, 2000));
  SetText(password, L"QUORN");
  PressEnter(password);
  CheckAndCloseRejection(app);
  // The box gets the focus back after the message.
  const bool refocused = WaitFor([&] { return app.Focus() == password; }, 2000);
  if (!refocused) {
    std::fprintf(stderr, "focus %p, password %p, main %p, active %p\n",
                 static_cast<void*>(app.Focus()), static_cast<void*>(password),
                 static_cast<void*>(app.window()), static_cast<void*>(GetForegroundWindow()));
  }
  CHECK(refocused);
}

void Unlock(const std::wstring& exe) {
  for (const bool by_enter : {false, true}) {
    App app(exe, L"");
    CHECK(app.started());
    if (!app.started()) return;
    HWND password = app.Control(L"txtPassword");
    // Esc does nothing: no cancel button. Posted messages keep their order,
    // so once a key posted after it has arrived, the Esc has been handled.
    PostMessageW(password, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(password, WM_CHAR, L'x', 0x002D0001);
    CHECK(WaitFor([&] { return TextOf(password) == L"x"; }, 5000));
    CHECK(app.WaitForExit(0) == -1);
    CHECK(app.FindOwnWindow(L"#32770", app.window()) == nullptr);
    SetText(password, by_enter ? L"quorn" : L"bristow");
    if (by_enter) {
      PressEnter(password);
    } else {
      PostClick(app.Control(L"cmdOK"));
    }
    CHECK(WaitFor([&] { return IsWindowVisible(app.Control(L"frTicketID")) != FALSE; }, 5000));
    // The rest of the layout follows within the same handler.
    CHECK(app.WaitUntilIdle());
    CHECK(app.FindOwnWindow(L"#32770", app.window()) == nullptr);
    CheckLayout(app.window(), true);
    CHECK(WaitFor([&] { return app.Focus() == app.Control(L"txtTicketNumber"); }, 2000));
  }
}

void ConfiguredCodes(const std::wstring& exe) {
  InstalledCopy installed(exe, {{L"Quillon.ini", "[Settings]\r\nAccessCodes=alpha,beta\r\n"}});
  App app(installed.exe(), L"");
  CHECK(app.started());
  if (!app.started()) return;
  HWND password = app.Control(L"txtPassword");
  SetText(password, L"quorn");
  PostClick(app.Control(L"cmdOK"));
  CheckAndCloseRejection(app);
  SetText(password, L"beta");
  PostClick(app.Control(L"cmdOK"));
  CHECK(WaitFor([&] { return IsWindowVisible(app.Control(L"frTicketID")) != FALSE; }, 5000));
}

}  // namespace quillon::driver
