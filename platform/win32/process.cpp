#include "platform/process.h"

#include <windows.h>

#include <string>

namespace quillon::platform {
namespace {

// Owns a kernel handle.
class KernelHandle {
 public:
  explicit KernelHandle(HANDLE handle) : handle_(handle) {}
  ~KernelHandle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  KernelHandle(const KernelHandle&) = delete;
  KernelHandle& operator=(const KernelHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

std::wstring SystemFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  return std::wstring(buffer, length);
}

// The program a command line names: its first word, or its first quoted text.
std::wstring ProgramOf(std::wstring_view command_line) {
  const auto start = command_line.find_first_not_of(L" \t");
  if (start == std::wstring_view::npos) return {};
  command_line.remove_prefix(start);
  if (command_line.front() == L'"') {
    const auto close = command_line.find(L'"', 1);
    return std::wstring(
        command_line.substr(1, close == std::wstring_view::npos ? close : close - 1));
  }
  return std::wstring(command_line.substr(0, command_line.find_first_of(L" \t")));
}

// The full path of the program to start. A bare name is never searched for:
// CreateProcess would look in the program's own folder and the current
// folder first. It must name a program of the system folder.
std::wstring ApplicationPath(std::wstring_view command_line, const std::wstring& system_folder) {
  std::wstring program = ProgramOf(command_line);
  if (program.empty()) return {};
  if (program.find_first_of(L"\\/:") != std::wstring::npos) return program;
  if (program.find(L'.') == std::wstring::npos) program += L".exe";
  return system_folder + L'\\' + program;
}

// Waits for the process and keeps the window painted meanwhile: paint
// messages are dispatched, input and every other message stay queued.
void WaitPainting(HANDLE process) {
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
    const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_PAINT);
    if (woke != WAIT_OBJECT_0 + 1) return;  // ended, or the wait itself failed
  }
}

}  // namespace

RunOutcome RunHiddenAndWait(std::wstring_view command_line) {
  const std::wstring system_folder = SystemFolder();
  if (system_folder.empty()) return RunOutcome::NotStarted;
  const std::wstring application = ApplicationPath(command_line, system_folder);
  if (application.empty()) return RunOutcome::NotStarted;

  wchar_t title[] = L"Quillon";
  STARTUPINFOW start{};
  start.cb = sizeof(start);
  start.lpTitle = title;
  start.dwFlags = STARTF_USESHOWWINDOW;
  start.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line.
  std::wstring line(command_line);
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                      NORMAL_PRIORITY_CLASS, nullptr, system_folder.c_str(), &start, &info)) {
    return RunOutcome::NotStarted;
  }
  const KernelHandle process(info.hProcess);
  const KernelHandle thread(info.hThread);
  WaitPainting(process.get());
  return RunOutcome::Ended;
}

}  // namespace quillon::platform
