/*
 * Implements the verbs that act on a program already running, each a single call from main that
 * returns the exit code. The program's window is searched for afresh on each attempt, and controls
 * and message boxes are reached through it, so no handle is kept between driver runs. Outcome and
 * Answer share one path: wait for a box, read it, print it, then press a button and wait for the
 * box to go. Results go to stdout for the calling script and missing boxes are reported on stderr.
 */
#include "tests/tools/driver/script_verbs.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include "tests/tools/driver/expected_layout.h"
#include "tests/tools/driver/message_box.h"
#include "tests/tools/driver/window_access.h"

namespace quillon::driver {
namespace {

// Text that does not start with a number gives 0, with which WaitFor still tests its condition
// once: "3" is 3000 ms, "x" is a single look.
DWORD Milliseconds(const std::wstring& seconds) {
  return static_cast<DWORD>(std::wcstoul(seconds.c_str(), nullptr, 10)) * 1000;
}

HWND ProgramControl(const std::wstring& control_name) {
  HWND window = FindProgramWindow();
  return window == nullptr ? nullptr : ControlOf(window, control_name);
}

HWND ProgramMessageBox() {
  HWND window = FindProgramWindow();
  return window == nullptr ? nullptr : FindMessageBox(window);
}

// Waits for a box of the running program that is shown and matches, and until
// it is ready to be read; null when none came within the time.
HWND WaitForProgramBox(DWORD timeout_ms, bool question) {
  // Filled in by the polling lambda, so after a successful wait it holds the very box that passed
  // the test.
  HWND box = nullptr;
  const bool shown = WaitFor(
      [&] {
        box = ProgramMessageBox();
        return box != nullptr && IsWindowVisible(box) &&
               (!question || GetDlgItem(box, IDYES) != nullptr);
      },
      timeout_ms);
  // The readiness wait has its own limit, on top of timeout_ms.
  return shown && WaitUntilReady(box, kReplyLimitMs) ? box : nullptr;
}

}  // namespace

int Locate(const std::wstring& control_name) {
  HWND control = ProgramControl(control_name);
  if (control == nullptr) return 1;
  RECT rect{};
  GetWindowRect(control, &rect);
  // GetWindowRect gives screen coordinates, so the averages are a point to click on directly:
  // edges 100 and 164 give 132.
  std::printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  return 0;
}

int ControlText(const std::wstring& control_name) {
  HWND control = ProgramControl(control_name);
  if (control == nullptr) return 1;
  // A hidden control is still a success; only a missing one returns 1.
  std::printf("%s %s\n", IsWindowVisible(control) ? "shown" : "hidden",
              Narrow(TextOf(control)).c_str());
  return 0;
}

// A round trip through each window's thread (the main window and, when one
// is up, its message box), a synchronous repaint, and a second round trip.
int Settle(const std::wstring& seconds) {
  const DWORD timeout_ms = Milliseconds(seconds);
  std::vector<HWND> windows;
  // The box is looked for through its owner, so without a main window there is nothing to settle
  // and the verb fails.
  if (HWND window = FindProgramWindow()) {
    windows.push_back(window);
    if (HWND box = FindMessageBox(window)) windows.push_back(box);
  }
  if (windows.empty()) return 1;
  for (HWND window : windows) {
    // Each wait gets the full time, not a share of it: with a box up, "settle 5" may make four
    // waits of up to 5 s each.
    if (!WaitUntilIdle(window, timeout_ms)) return 1;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (!WaitUntilIdle(window, timeout_ms)) return 1;
  }
  return 0;
}

int WaitShown(const std::wstring& control_name, const std::wstring& seconds) {
  const bool shown = WaitFor(
      [&] {
        HWND control = ProgramControl(control_name);
        return control != nullptr && IsWindowVisible(control) != FALSE;
      },
      Milliseconds(seconds));
  // Settling starts a new allowance of the same length, whatever the first wait used up.
  return shown ? Settle(seconds) : 1;
}

int Outcome(const std::wstring& seconds) {
  HWND box = WaitForProgramBox(Milliseconds(seconds), false);
  if (box == nullptr) {
    std::fprintf(stderr, "no message box within %ls s\n", seconds.c_str());
    return 1;
  }
  const BoxContents contents = ReadMessageBox(box);
  std::printf("title: %s\nbuttons: %d\ntext: %s\n", Utf8(contents.title).c_str(),
              static_cast<int>(contents.buttons.size()), Utf8(contents.text).c_str());
  // Flushed before the click, so the script has the text even if the box then fails to close.
  std::fflush(stdout);
  // Found by its exact caption among the visible buttons. A box without such a button is printed,
  // left open and returns 1.
  HWND ok = ButtonWithText(contents, L"OK");
  if (ok == nullptr) return 1;
  return ClickAndWaitClosed(box, ok) ? 0 : 1;
}

int Answer(const std::wstring& answer, const std::wstring& seconds) {
  HWND box = WaitForProgramBox(Milliseconds(seconds), true);
  if (box == nullptr) {
    std::fprintf(stderr, "no question box within %ls s\n", seconds.c_str());
    return 1;
  }
  const BoxContents contents = ReadMessageBox(box);
  std::printf("title: %s\nbuttons: %d\nyes: %s\nno: %s\nicon: %d\ntext: %s\n",
              Narrow(contents.title).c_str(), static_cast<int>(contents.buttons.size()),
              Narrow(TextOf(GetDlgItem(box, IDYES))).c_str(),
              Narrow(TextOf(GetDlgItem(box, IDNO))).c_str(), contents.has_icon ? 1 : 0,
              Utf8(contents.text).c_str());
  std::fflush(stdout);
  // Tested after printing, so "none" still reports the box's contents.
  if (answer == L"none") return 0;
  // Any answer other than "yes" presses No at this point.
  HWND button = GetDlgItem(box, answer == L"yes" ? IDYES : IDNO);
  if (button == nullptr) return 1;
  return ClickAndWaitClosed(box, button) ? 0 : 1;
}

}  // namespace quillon::driver
