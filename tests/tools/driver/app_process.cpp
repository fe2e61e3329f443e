/*
 * Starts the program under test and lets the cases watch it from outside. The constructor fills in
 * the process handle, the ids and the main window that the other methods rely on, so cases check
 * started() first. The destructor ends the process if it is still running.
 */
#include "tests/tools/driver/app_process.h"

#include <cstdio>

#include "tests/tools/driver/expected_layout.h"
#include "tests/tools/driver/message_box.h"
#include "tests/tools/driver/window_access.h"

namespace quillon::driver {

App::App(const std::wstring& exe, const std::wstring& arguments) {
  std::wstring command = L"\"" + exe + L"\"";
  if (!arguments.empty()) command += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // With no application name given, the program is taken from the command line, so the quotes keep
  // a path with spaces whole. CreateProcessW may write into that buffer, hence data().
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", Narrow(command).c_str(), GetLastError());
    return;
  }
  process_.reset(started.hProcess);
  CloseHandle(started.hThread);  // its id is enough
  process_id_ = started.dwProcessId;
  thread_id_ = started.dwThreadId;
  WaitForInputIdle(process_.get(), 20000);
  WaitFor([&] { return (window_ = FindOwnWindow(L"frmQuillon", nullptr)) != nullptr; }, 20000);
  // Its first layout is applied before it shows; wait until it is shown, and
  // until the program has come back to its loop after showing and focusing it.
  WaitFor([&] { return window_ && IsWindowVisible(window_); }, 5000);
  if (window_) WaitUntilIdle();
}

App::~App() {
  if (!process_.valid()) return;
  // A zero timeout only polls. A live process gets five seconds to act on WM_CLOSE before it is
  // killed.
  if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.get(), 5000) == WAIT_TIMEOUT) {
      TerminateProcess(process_.get(), 99);
    }
  }
}

HWND App::FindOwnWindow(const wchar_t* class_name, HWND owner) const {
  return FindProcessWindow(process_id_, class_name, owner);
}

HWND App::Control(const wchar_t* name) const { return ControlOf(window_, name); }

HWND App::WaitForMessageBox(DWORD timeout_ms) const {
  HWND box = nullptr;
  WaitFor([&] { return (box = FindOwnWindow(L"#32770", window_)) != nullptr; }, timeout_ms);
  // Each wait gets the full timeout, so 10000 can mean about 20 seconds.
  return box != nullptr && WaitUntilReady(box, timeout_ms) ? box : nullptr;
}

HWND App::Focus() const {
  // GetFocus would see only the caller's own thread. Zeroed first, so a failed query gives null.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(thread_id_, &info);
  return info.hwndFocus;
}

// Unqualified, the name would find this member instead.
bool App::WaitUntilIdle() const { return driver::WaitUntilIdle(window_); }

long App::WaitForExit(DWORD timeout_ms) const {
  // A timeout of 0 asks whether the process still runs: -1 if so.
  if (WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_.get(), &code);
  return static_cast<long>(code);
}

}  // namespace quillon::driver
