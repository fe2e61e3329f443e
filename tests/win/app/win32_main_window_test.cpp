// The real Win32 main window in this process: what needs the window's own
// messages (DPI change, colours, pointer, close requests, nested waits).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/pause.h"
#include "app/win32/win32_main_window.h"
#include "platform/event_loop.h"
#include "platform/win32/event_loop_win32.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

// The real window joined to the form's logic, with recorded dialogs and a scratch folder. logic
// takes view, dialogs and folder in its initializer, so it must stay declared after them; it is
// also destroyed before them.
struct Window {
  Win32MainWindow view;
  test::RecordingDialogs dialogs;
  test::TempDir folder;
  // The lambda given to logic looks run up at the time of the call, so a test can replace it after
  // the window is built. By default a run closes the window at once.
  std::function<void(ReportWindow&)> run = [](ReportWindow& w) { w.CloseAndEnd(); };
  frmQuillon logic{
      view, dialogs, {L"quorn", L"bristow"}, folder.folder(), [this](ReportWindow& w) { run(w); }};

  // The window must exist before the handlers are set, and Form_Load needs both. It is shown last,
  // already in the state the argument asks for.
  explicit Window(std::wstring_view argument) {
    EXPECT_TRUE(view.Create(GetModuleHandleW(nullptr)));
    view.SetHandlers(&logic);
    logic.Form_Load(argument);
    view.Show(SW_SHOWNORMAL);
  }
  HWND hwnd() const { return view.hwnd(); }
  HWND control(Control c) const { return view.control(c); }
};

RECT ClientRectOf(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  // With a count of 2 the rectangle is mapped as its two corners, from the screen to the parent's
  // client area.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

TEST(Win32MainWindowTest, ADpiChangeLaysTheWindowOutAgain) {
  Window window(L"");
  // Each number is the one at 96 DPI scaled and rounded: at 144 DPI the button's 65 by 25 becomes
  // 97.5 by 37.5, thus 98 by 38. Going back to 96 last shows that rounding from the earlier
  // changes doesn't pile up.
  const struct {
    int dpi;
    int width, height;
    RECT ok;  // cmdOK in the client area
  } cases[] = {
      {120, 408, 381, {290, 210, 290 + 81, 210 + 31}},
      {144, 489, 458, {348, 252, 348 + 98, 252 + 38}},
      {96, 326, 305, {232, 168, 232 + 65, 168 + 25}},
  };
  for (const auto& c : cases) {
    // The window should take the suggested corner but not the suggested size: 500 by 500 matches
    // no case, so a window that used it would fail.
    RECT suggested{40, 30, 40 + 500, 30 + 500};
    SendMessageW(window.hwnd(), WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT outer{};
    GetWindowRect(window.hwnd(), &outer);
    EXPECT_EQ(outer.left, 40) << c.dpi;
    EXPECT_EQ(outer.right - outer.left, c.width) << c.dpi;
    EXPECT_EQ(outer.bottom - outer.top, c.height) << c.dpi;
    const RECT ok = ClientRectOf(window.control(Control::cmdOK));
    EXPECT_EQ(ok.left, c.ok.left) << c.dpi;
    EXPECT_EQ(ok.top, c.ok.top) << c.dpi;
    EXPECT_EQ(ok.right, c.ok.right) << c.dpi;
    EXPECT_EQ(ok.bottom, c.ok.bottom) << c.dpi;
  }
}

// What the control's text needs, drawn as a left-aligned static control draws
// it: in the control's own font, wrapped at the control's width.
SIZE TextNeeds(HWND control, const std::wstring& text) {
  RECT box{};
  GetClientRect(control, &box);
  HDC dc = GetDC(control);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT needs{0, 0, box.right, 0};
  // DT_CALCRECT draws nothing and sets the rectangle to the space needed. The height grows with
  // the wrapped lines, and a single word wider than the box widens the rectangle, so the width is
  // worth checking too.
  DrawTextW(dc, text.c_str(), -1, &needs, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  // The old font goes back before the DC is released, so the control's font doesn't stay selected
  // in it.
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return {needs.right, needs.bottom};
}

// The typeface the system really chose for the control's font.
std::wstring FamilyOf(HWND control) {
  HDC dc = GetDC(control);
  const HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  std::wstring family;
  // The first call asks for the size, since the names follow the structure in the same buffer. A
  // font without outline metrics gives 0 and the result stays empty.
  if (const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr); size != 0) {
    std::vector<char> buffer(size);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    if (GetOutlineTextMetricsW(dc, size, metrics) != 0) {
      // otmpFamilyName holds an offset from the start of the buffer, although its type is a
      // pointer.
      family = reinterpret_cast<const wchar_t*>(
          buffer.data() + reinterpret_cast<std::uintptr_t>(metrics->otmpFamilyName));
    }
  }
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return family;
}

// A negative height is the character height without internal leading, a positive one the whole
// cell; callers compare the sign as well.
LONG FontHeightOf(HWND control) {
  LOGFONTW info{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof info, &info);
  return info.lfHeight;
}

// Every label's text fits its box in the window's own font: as created (at
// the system's DPI) and after each DPI change. The wait label also shows the
// send's progress, at most "Please wait.. 100%".
TEST(Win32MainWindowTest, EveryLabelFitsItsBoxAtEveryDpi) {
  Window window(L"sendreport");
  // The first case runs at whatever DPI the machine has, so the test report records it.
  RecordProperty("created_at_dpi", window.view.dpi());
  const struct {
    int dpi;  // 0: as created
    LONG font_height;
  } cases[] = {{0, 0}, {120, -13}, {144, -16}, {168, -19}, {192, -21}, {96, -11}};
  for (const auto& c : cases) {
    if (c.dpi != 0) {
      RECT suggested{0, 0, 600, 600};
      SendMessageW(window.hwnd(), WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    }
    const int dpi = window.view.dpi();
    HWND any_label = window.control(Control::lblInfo);
    // Wine's own Tahoma (fonts-wine) stands in for Windows' under Wine; any
    // other face is a fallback the layout was not drawn for.
    EXPECT_EQ(FamilyOf(any_label), L"Tahoma") << dpi;
    // An 8-point font is 8 * dpi / 72 pixels high: 13.3 at 120 DPI gives -13, and 18.7 at 168
    // gives -19. The height is computed for the first case alone, whose DPI isn't known
    // beforehand.
    EXPECT_EQ(FontHeightOf(any_label), c.dpi != 0 ? c.font_height : -MulDiv(8, dpi, 72)) << dpi;
    // The labels come from the window's own control table, so a label added there is checked
    // without a change here.
    for (const ControlSpec& spec : MainWindowControls()) {
      if (spec.kind != ControlKind::Label) continue;
      std::vector<std::wstring> texts{std::wstring(spec.caption)};
      if (spec.control == Control::lblwait) texts.emplace_back(L"Please wait.. 100%");
      HWND label = window.control(spec.control);
      RECT box{};
      GetClientRect(label, &box);
      for (const std::wstring& text : texts) {
        const SIZE needs = TextNeeds(label, text);
        // A client rectangle starts at 0,0, so right and bottom are the box's width and height.
        EXPECT_TRUE(needs.cx <= box.right && needs.cy <= box.bottom)
            << std::wstring(spec.name) << L" at " << dpi << " DPI needs " << needs.cx << "x"
            << needs.cy << " px, has " << box.right << "x" << box.bottom;
      }
    }
  }
}

TEST(Win32MainWindowTest, TheWaitLabelIsDarkRed) {
  Window window(L"sendreport");
  HWND label = window.control(Control::lblwait);
  EXPECT_FALSE(IsWindowVisible(label));
  HDC dc = GetDC(label);
  // A static control sends this to its parent before it paints, and the parent sets the colour in
  // the DC. Sending it by hand tests the colour while the label is still hidden.
  SendMessageW(window.hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(label));
  EXPECT_EQ(GetTextColor(dc), RGB(192, 0, 0));
  ReleaseDC(label, dc);
}

TEST(Win32MainWindowTest, DuringARunClosesAreRefusedAndThePointerWaits) {
  Window window(L"sendreport");
  bool closed_during_run = false;
  HCURSOR pointer_during_run = nullptr;
  // This runs inside the SendMessageW of the click below, so its results are set by the time that
  // call returns.
  window.run = [&](ReportWindow& report) {
    EXPECT_FALSE(IsWindowEnabled(window.control(Control::Command1)));
    report.ShowWaitState();
    EXPECT_TRUE(IsWindowVisible(window.control(Control::lblwait)));
    // Close box, Alt+F4 and outside requests all arrive as these.
    SendMessageW(window.hwnd(), WM_CLOSE, 0, 0);
    SendMessageW(window.hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageW(window.hwnd(), WM_CLOSE, 0, 0);
    // The posted close waits in the queue until the loop is pumped; the two sent ones have been
    // handled by then.
    platform::UiEventLoop().pump();
    closed_during_run = !IsWindow(window.hwnd());
    // TRUE tells Windows that the window has set the pointer itself, so the default handling
    // doesn't put the arrow back. GetCursor then reads what was set.
    EXPECT_EQ(SendMessageW(window.hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window.hwnd()),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    pointer_during_run = GetCursor();
    report.CloseAndEnd();
  };
  // A click as the button would report it: the control's ID, 100 plus its enum value, in the low
  // word and the notification code in the high word.
  SendMessageW(window.hwnd(), WM_COMMAND,
               MAKEWPARAM(100 + static_cast<int>(Control::Command1), BN_CLICKED),
               reinterpret_cast<LPARAM>(window.control(Control::Command1)));
  EXPECT_FALSE(closed_during_run);
  EXPECT_EQ(pointer_during_run, LoadCursorW(nullptr, IDC_WAIT));
  EXPECT_FALSE(IsWindow(window.view.hwnd()));
}

TEST(Win32MainWindowTest, IconFilesThatCannotBeReadLeaveTheIcon) {
  Window window(L"");
  const struct {
    std::wstring_view name;
    std::string bytes;
    bool loads;
  } cases[] = {
      {L"empty.ico", "", false},
      {L"garbage.ico", "not an icon at all", false},
      {L"missing.ico", "", false},
  };
  for (const auto& c : cases) {
    std::wstring path = window.folder.file(c.name);
    // missing.ico is never written, so its path leads to no file; the other two exist with
    // unusable bytes.
    if (c.name != L"missing.ico") path = window.folder.write(c.name, c.bytes);
    EXPECT_EQ(window.view.LoadIconFile(path), c.loads) << std::wstring(c.name);
    // No icon was set before, so 0 shows that the failed load put nothing in its place.
    EXPECT_EQ(SendMessageW(window.hwnd(), WM_GETICON, ICON_BIG, 0), 0);
  }
  const std::wstring icon = std::wstring(QR_FIXTURES_DIR) + L"\\main_window\\green.ico";
  EXPECT_TRUE(window.view.LoadIconFile(icon));
  EXPECT_NE(SendMessageW(window.hwnd(), WM_GETICON, ICON_BIG, 0), 0);
}

TEST(Win32MainWindowTest, EnterInTheCodeBoxIsTheUnlockAttemptAndEscDoesNothing) {
  Window window(L"");
  HWND box = window.control(Control::txtPassword);
  SetFocus(box);
  SetWindowTextW(box, L"wrong");
  // The keys are posted, not sent, so that they pass through the message loop as typed keys do.
  // Esc comes first, while the wrong code is still in the box: the single message expected below
  // then belongs to Enter.
  for (WPARAM key : {WPARAM{VK_ESCAPE}, WPARAM{VK_RETURN}}) {
    PostMessageW(box, WM_KEYDOWN, key, 1);
    platform::UiEventLoop().pump();
  }
  ASSERT_EQ(window.dialogs.messages, std::vector<std::wstring>{L"Incorrect password."});
  EXPECT_EQ(window.view.PasswordText(), L"");
  EXPECT_TRUE(IsWindow(window.hwnd()));
  // One of the two codes handed to logic when the window was built.
  SetWindowTextW(box, L"quorn");
  PostMessageW(box, WM_KEYDOWN, VK_RETURN, 1);
  platform::UiEventLoop().pump();
  EXPECT_EQ(window.logic.layout(), Layout::Unlocked);
  EXPECT_EQ(GetFocus(), window.control(Control::txtTicketNumber));
}

// Last in this file by design: the quit it posts ends this process's loop.
TEST(Win32MainWindowTest, AQuitInsideANestedWaitEndsTheWaitAndIsPostedAgain) {
  Window window(L"sendreport");
  std::chrono::steady_clock::duration paused{};
  window.run = [&](ReportWindow& report) {
    // The quit is already in the queue when the wait starts, so the wait meets it on its first
    // look at the messages.
    PostQuitMessage(7);
    const auto start = std::chrono::steady_clock::now();
    Pause(30, platform::UiEventLoop(), platform::SystemClock());
    paused = std::chrono::steady_clock::now() - start;
    report.CloseAndEnd();
  };
  SendMessageW(window.hwnd(), WM_COMMAND,
               MAKEWPARAM(100 + static_cast<int>(Control::Command1), BN_CLICKED),
               reinterpret_cast<LPARAM>(window.control(Control::Command1)));
  // Far below the 30 seconds asked for, yet wide enough for a slow machine: a wait that ignored
  // the quit would fail here.
  EXPECT_LT(paused, std::chrono::seconds(10));
  EXPECT_TRUE(platform::UiEventLoop().quit_requested());
  EXPECT_EQ(platform::QuitExitCode(), 7);
  MSG msg{};
  // Still queued for the outer loop (the window's own close posted its code last).
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
}  // namespace quillon
