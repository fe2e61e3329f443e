// One run of QuillonReport.exe started by a case: its process, its main
// window and the windows and controls it shows. Ended with WM_CLOSE (or
// terminated) when the case is done with it.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/unique_handle.h"

namespace quillon::driver {

class App {
 public:
  // Returns once the main window is shown and the program is idle in its
  // message loop (its start-up, which may show a message box, is over).
  App(const std::wstring& exe, const std::wstring& arguments);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  HWND window() const { return window_; }
  bool started() const { return window_ != nullptr; }

  // The first of this process's top-level windows of the class (and owner).
  HWND FindOwnWindow(const wchar_t* class_name, HWND owner) const;
  HWND Control(const wchar_t* name) const;
  // A message box of the main window once it is ready to be read, or null.
  HWND WaitForMessageBox(DWORD timeout_ms) const;
  HWND Focus() const;
  // Whether the program has handled what it was doing (see WaitUntilIdle).
  bool WaitUntilIdle() const;
  // The process's exit code once it ended, or -1 when it still runs.
  long WaitForExit(DWORD timeout_ms) const;

 private:
  platform::UniqueHandle process_;
  DWORD process_id_ = 0;
  DWORD thread_id_ = 0;
  HWND window_ = nullptr;
};

}  // namespace quillon::driver
