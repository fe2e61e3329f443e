// Finding the windows of the program under test and reading them from
// another process, through the Win32 API.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace quillon::driver {

// How long a window's thread may take to answer one message.
constexpr DWORD kReplyLimitMs = 5000;

// ASCII for messages, anything else as '?'.
std::string Narrow(const std::wstring& text);
std::string Utf8(const std::wstring& text);

std::wstring ClassOf(HWND hwnd);
// WM_GETTEXT and WM_SETTEXT work across processes (the system copies the text).
std::wstring TextOf(HWND hwnd);
void SetText(HWND hwnd, const wchar_t* text);

// Polls the condition until it holds or the time is up; whether it held.
bool WaitFor(const std::function<bool()>& condition, DWORD timeout_ms);

// Waits until the window's thread is back in its message loop: a sent
// message is handled only there, so the reply means that what the thread was
// doing when it was sent has ended (a click handled, a window shown and
// focused, a message box set up). Messages posted before it may still wait
// in the queue: those are seen by their effect.
bool WaitUntilIdle(HWND window, DWORD timeout_ms = kReplyLimitMs);

// The first top-level window of the process with the class (and owner, when
// one is given).
HWND FindProcessWindow(DWORD pid, const wchar_t* class_name, HWND owner);

// The main window of a running QuillonReport.exe (not a test program's own
// window of the same class), or null.
HWND FindProgramWindow();

// Posts a click: a sent one would not return while the dialog it opens is up.
void PostClick(HWND button);

}  // namespace quillon::driver
