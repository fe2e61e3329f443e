#pragma once
// Windows only: the window whose keyboard navigation (Tab, mnemonics, Enter
// on a button) the loop routes through IsDialogMessage.
#include <windows.h>

#include <exception>

namespace quillon::platform {

void SetDialogWindow(HWND window);
// The main window, owner of every message box (null before it exists).
HWND DialogOwner();
// The exit code of the WM_QUIT that ended the loop.
int QuitExitCode();
// An exception must not unwind through the system's message dispatch (fatal
// on x86, lost on x64): a window procedure keeps its failure here, and pump()
// raises it again once DispatchMessage has returned, so it reaches the code
// that waited (a send's own failure boundary) as on the host.
void KeepCallbackFailure(std::exception_ptr failure);

}  // namespace quillon::platform
