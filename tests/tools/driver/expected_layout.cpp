/*
 * Holds the expected main window as one table and compares a live window with it through Win32
 * queries. CheckLayout tests the frame and caption, then passes each table row to CheckControl,
 * which finds its window with ControlOf. The table's order matters as much as its values: a
 * control is found by its row number, not by anything read from the window. Mismatches go through
 * the CHECK macros, which count and carry on, so one call reports all the differences it meets.
 */
#include "tests/tools/driver/expected_layout.h"

#include <cstdio>
#include <cwchar>

#include "tests/tools/driver/checks.h"
#include "tests/tools/driver/window_access.h"

namespace quillon::driver {
namespace {

// Positions in twips in the window's client area (frame + offset).
struct Expected {
  const wchar_t* name;
  const wchar_t* class_name;
  // Not compared for Edit controls, whose content is left out of the layout check.
  const wchar_t* text;
  int left, top, width, height;
  bool tab_stop;
  // The layout in which the control is visible. Neither means hidden in both, as lblwait is before
  // a run.
  enum { Locked, Unlocked, Neither } shown;
};

// Rows stand in the order the program creates its controls. Inserting or moving a row shifts which
// child window each later name finds.
const Expected kControls[] = {
    {L"frPassword", L"Button", L"Enter Support Diagnostics Password", 120, 120, 4575, 3855, false,
     Expected::Locked},
    {L"lblPassword", L"Static", L"Enter the password provided by Tech Support", 360, 1440, 4095,
     255, false, Expected::Locked},
    {L"txtPassword", L"Edit", L"", 360, 1800, 4095, 375, true, Expected::Locked},
    {L"cmdOK", L"Button", L"&OK", 3480, 2520, 975, 375, true, Expected::Locked},
    {L"cmdCancel", L"Button", L"&Cancel", 2160, 2520, 1095, 375, true, Expected::Locked},
    {L"frTicketID", L"Button", L"Ticket ID", 120, 120, 4575, 1515, false, Expected::Unlocked},
    {L"lblInfo", L"Static",
     L"If you have a Ticket ID number, please enter it below. This will help support technicians "
     L"expedite your case. ",
     240, 480, 4335, 495, false, Expected::Unlocked},
    {L"txtTicketNumber", L"Edit", L"", 240, 1080, 2295, 375, true, Expected::Unlocked},
    {L"lblexample", L"Static", L"Example: ADE-328887", 2640, 1200, 1935, 255, false,
     Expected::Unlocked},
    {L"frQuillon", L"Button", L"Quillon", 120, 2160, 4575, 1215, false, Expected::Unlocked},
    {L"Command1", L"Button", L"&Send", 720, 2520, 3375, 615, true, Expected::Unlocked},
    {L"lblwait", L"Static", L"Please wait..", 1080, 3600, 2895, 255, false, Expected::Neither},
};

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  // The vertical DPI serves for both axes in the checks below.
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

RECT ClientRectOf(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  // Two points are mapped, so both corners of the RECT go from screen to parent client
  // coordinates, the system the table uses.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void CheckControl(HWND window, const Expected& e, bool unlocked, int dpi) {
  HWND child = ControlOf(window, e.name);
  CHECK(child != nullptr);
  // CHECK only records the failure, so the return is what keeps the queries below from running on
  // a null window.
  if (child == nullptr) return;
  CHECK_TEXT(ClassOf(child), e.class_name);
  if (std::wcscmp(e.class_name, L"Edit") != 0) CHECK_TEXT(TextOf(child), e.text);
  const RECT rect = ClientRectOf(child);
  // A twip is 1/1440 inch and MulDiv rounds to the nearest pixel: a width of 4095 is 273 pixels at
  // 96 DPI, and 341.25 becomes 341 at 120. Position and size are rounded separately, so the right
  // edge is not itself a rounded table value.
  const bool placed = rect.left == MulDiv(e.left, dpi, 1440) &&
                      rect.top == MulDiv(e.top, dpi, 1440) &&
                      rect.right - rect.left == MulDiv(e.width, dpi, 1440) &&
                      rect.bottom - rect.top == MulDiv(e.height, dpi, 1440);
  if (!placed) {
    std::fprintf(stderr, "%s at %ld,%ld %ldx%ld\n", Narrow(e.name).c_str(), rect.left, rect.top,
                 rect.right - rect.left, rect.bottom - rect.top);
  }
  CHECK(placed);
  // A Neither row equals neither side of the choice, so it is expected hidden whichever layout is
  // checked.
  const bool should_show = e.shown == (unlocked ? Expected::Unlocked : Expected::Locked);
  if ((IsWindowVisible(child) != FALSE) != should_show) {
    std::fprintf(stderr, "%s visible: %d\n", Narrow(e.name).c_str(), IsWindowVisible(child));
  }
  CHECK((IsWindowVisible(child) != FALSE) == should_show);
  CHECK(((GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) != 0) == e.tab_stop);
}

}  // namespace

HWND ControlOf(HWND window, const std::wstring& name) {
  HWND child = GetWindow(window, GW_CHILD);
  // Table and child list advance together. For txtPassword, the third row, two steps are taken and
  // the third child is returned. A name not in the table, or a window with too few children, gives
  // null.
  for (const Expected& e : kControls) {
    if (child == nullptr) return nullptr;
    if (name == e.name) return child;
    child = GetWindow(child, GW_HWNDNEXT);
  }
  return nullptr;
}

void CheckLayout(HWND window, bool unlocked) {
  const int dpi = ScreenDpi();
  RECT outer{};
  GetWindowRect(window, &outer);
  // The outer size includes border and caption: 4890 by 4575 twips is 326 by 305 pixels at 96 DPI.
  CHECK(outer.right - outer.left == MulDiv(4890, dpi, 1440));
  CHECK(outer.bottom - outer.top == MulDiv(4575, dpi, 1440));
  CHECK_TEXT(TextOf(window), L"Quillon");
  for (const Expected& e : kControls) CheckControl(window, e, unlocked, dpi);
}

}  // namespace quillon::driver
