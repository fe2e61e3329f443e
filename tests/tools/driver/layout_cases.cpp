// Both layouts as the program opens them: geometry, styles, focus, tab order.
#include "tests/tools/driver/app_process.h"
#include "tests/tools/driver/cases.h"
#include "tests/tools/driver/checks.h"
#include "tests/tools/driver/expected_layout.h"

namespace quillon::driver {

void Layouts(const std::wstring& exe) {
  {
    App app(exe, L"");
    CHECK(app.started());
    if (!app.started()) return;
    CheckLayout(app.window(), false);
    const LONG style = GetWindowLongW(app.window(), GWL_STYLE);
    CHECK((style & WS_MAXIMIZEBOX) == 0);
    CHECK((style & WS_THICKFRAME) == 0);
    HWND password = app.Control(L"txtPassword");
    CHECK((GetWindowLongW(password, GWL_STYLE) & ES_PASSWORD) != 0);
    CHECK(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0) == L'*');
    CHECK(app.Focus() == password);
    // Tab order: the code box, OK, Cancel, and round again.
    HWND ok = app.Control(L"cmdOK");
    HWND cancel = app.Control(L"cmdCancel");
    CHECK(GetNextDlgTabItem(app.window(), password, FALSE) == ok);
    CHECK(GetNextDlgTabItem(app.window(), ok, FALSE) == cancel);
    CHECK(GetNextDlgTabItem(app.window(), cancel, FALSE) == password);
    // lblwait stays hidden until a run.
    CHECK(!IsWindowVisible(app.Control(L"lblwait")));
  }
  {
    App app(exe, L"sendreport");
    CHECK(app.started());
    if (!app.started()) return;
    CheckLayout(app.window(), true);
    HWND ticket = app.Control(L"txtTicketNumber");
    HWND send = app.Control(L"Command1");
    CHECK(app.Focus() == ticket);
    CHECK(GetNextDlgTabItem(app.window(), ticket, FALSE) == send);
    CHECK(GetNextDlgTabItem(app.window(), send, FALSE) == ticket);
  }
}

}  // namespace quillon::driver
