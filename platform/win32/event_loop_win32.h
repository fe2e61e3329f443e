#pragma once
// Windows only: the window whose keyboard navigation (Tab, mnemonics, Enter
// on a button) the loop routes through IsDialogMessage.
#include <windows.h>

namespace quillon::platform {

void SetDialogWindow(HWND window);
// The main window, owner of every message box (null before it exists).
HWND DialogOwner();
// The exit code of the WM_QUIT that ended the loop.
int QuitExitCode();

}  // namespace quillon::platform
