// The program's message boxes: the system's dialogs (class #32770) owned by
// its main window, found, read and answered from outside.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace quillon::driver {

struct BoxContents {
  std::wstring title;
  std::wstring text;
  std::vector<HWND> buttons;  // the shown ones
  bool has_icon = false;
};

// The message box owned by the window (in the window's process), or null.
HWND FindMessageBox(HWND owner);

// Waits until the box is shown and its thread answers. The system creates a
// box hidden, fills in its text and icon and removes the buttons it does not
// use, and only then shows it; once shown and answering it reads as the user
// sees it.
bool WaitUntilReady(HWND box, DWORD timeout_ms);

BoxContents ReadMessageBox(HWND box);

// The shown button with the text, or null.
HWND ButtonWithText(const BoxContents& box, const std::wstring& text);

// Posts a click on a button of the box and waits until the box has gone.
bool ClickAndWaitClosed(HWND box, HWND button);

}  // namespace quillon::driver
