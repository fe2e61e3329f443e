// The main window as it should be, written out independently of the
// program's own tables, and its check against the real window.
#pragma once

#include <windows.h>

#include <string>

namespace quillon::driver {

// A control of the main window by its name (controls are created in the
// order of the table, so the n-th child is the n-th entry), or null.
HWND ControlOf(HWND window, const std::wstring& name);

// The window's size and caption, and each control's class, text, place in
// twips at the screen's DPI, visibility in the layout and tab stop.
void CheckLayout(HWND window, bool unlocked);

}  // namespace quillon::driver
