// The ways the window ends: Cancel, the close box, and a report run started
// by Send (by a click and by Enter), which closes the window itself.
#include "tests/tools/driver/app_process.h"
#include "tests/tools/driver/cases.h"
#include "tests/tools/driver/checks.h"
#include "tests/tools/driver/installed_copy.h"
#include "tests/tools/driver/message_box.h"
#include "tests/tools/driver/window_access.h"

namespace quillon::driver {
namespace {

// A report run shows message boxes (a registry key it cannot open, the
// outcome) and then ends the program: closes each box with a posted click on
// OK (No on a question) until the program has ended. Its exit code, or -1
// when it still runs.
long FinishRun(const App& app, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  while (GetTickCount64() < end) {
    const long code = app.WaitForExit(100);
    if (code != -1) return code;
    HWND box = app.FindOwnWindow(L"#32770", app.window());
    // Its buttons are known once it is ready: the system removes the unused
    // ones before it shows the box.
    if (box == nullptr || !WaitUntilReady(box, 5000)) continue;
    HWND no = GetDlgItem(box, IDNO);
    ClickAndWaitClosed(box, no ? no : GetDlgItem(box, IDOK));
  }
  return -1;
}

}  // namespace

void CloseAndSend(const std::wstring& exe) {
  {
    App app(exe, L"");
    PostClick(app.Control(L"cmdCancel"));
    CHECK(app.WaitForExit(10000) == 0);
  }
  {
    App app(exe, L"sendreport");
    PostMessageW(app.window(), WM_CLOSE, 0, 0);
    CHECK(app.WaitForExit(10000) == 0);
  }
  {
    // Send runs the report run, which closes the window and ends the program.
    // The run writes its files beside the exe: a copy in a scratch folder.
    InstalledCopy installed(exe, {{L"Quillon.ini", "[Settings]\r\nSendFailure=end\r\n"}});
    App app(installed.exe(), L"sendreport");
    SetText(app.Control(L"txtTicketNumber"), L"ADE-328887");
    PostClick(app.Control(L"Command1"));
    // A second press while the run is under way starts nothing.
    PostClick(app.Control(L"Command1"));
    CHECK(FinishRun(app, 60000) == 0);
  }
  {
    // Enter on the focused Send button presses it.
    InstalledCopy installed(exe, {{L"Quillon.ini", "[Settings]\r\nSendFailure=end\r\n"}});
    App app(installed.exe(), L"sendreport");
    HWND send = app.Control(L"Command1");
    PostMessageW(app.Control(L"txtTicketNumber"), WM_KEYDOWN, VK_TAB, 0x000F0001);
    CHECK(WaitFor([&] { return app.Focus() == send; }, 2000));
    PostMessageW(send, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    CHECK(FinishRun(app, 60000) == 0);
  }
}

}  // namespace quillon::driver
