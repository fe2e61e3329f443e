/*
 * Finds windows of other processes and reads, changes and clicks them by message. Searches go
 * through EnumWindows with a callback that fills in a result passed by pointer. Messages that need
 * a reply are sent with a time limit, so a hung program delays the driver but does not block it
 * for good. WaitFor is the general polling loop that the cases, the message box code and the verbs
 * build on.
 */
#include "tests/tools/driver/window_access.h"

#include "platform/win32/unique_handle.h"

namespace quillon::driver {
namespace {

struct WindowSearch {
  DWORD pid;
  const wchar_t* class_name;
  // Null accepts a window with any owner or none.
  HWND owner;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != search->pid || ClassOf(hwnd) != search->class_name) return TRUE;
  if (search->owner && GetWindow(hwnd, GW_OWNER) != search->owner) return TRUE;
  search->found = hwnd;
  // FALSE ends the enumeration at the first match. EnumWindows then returns FALSE too, so callers
  // look at the found handle, not at its result.
  return FALSE;
}

bool IsProgramImage(DWORD pid) {
  const platform::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return false;
  wchar_t image[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const bool named = QueryFullProcessImageNameW(process.get(), 0, image, &size) != FALSE;
  // A failed query leaves the path empty, which the length test below rejects.
  const std::wstring path(image, named ? size : 0);
  // The leading backslash makes the whole file name match: "OldQuillonReport.exe" is refused,
  // while "C:\t\quillonreport.exe" passes, as case is ignored.
  const std::wstring suffix = L"\\QuillonReport.exe";
  return path.size() >= suffix.size() &&
         _wcsicmp(path.c_str() + path.size() - suffix.size(), suffix.c_str()) == 0;
}

BOOL CALLBACK MatchProgramWindow(HWND hwnd, LPARAM data) {
  // The class is tested first, so a process is opened only for windows that could match.
  if (ClassOf(hwnd) != L"frmQuillon") return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (!IsProgramImage(pid)) return TRUE;
  *reinterpret_cast<HWND*>(data) = hwnd;
  return FALSE;
}

}  // namespace

std::string Narrow(const std::wstring& text) {
  std::string out;
  // One '?' stands for each UTF-16 unit, so a character made of a surrogate pair prints as two.
  for (wchar_t ch : text) out += ch < 128 ? static_cast<char>(ch) : '?';
  return out;
}

std::string Utf8(const std::wstring& text) {
  const int size = static_cast<int>(text.size());
  // The first call only measures and the second fills the buffer. As the length is passed
  // explicitly, no terminator is counted: "é" gives two bytes, empty text gives an empty string.
  std::string out(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), size,
                                                               nullptr, 0, nullptr, nullptr)),
                  '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), size, out.data(), static_cast<int>(out.size()),
                      nullptr, nullptr);
  return out;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t text[512] = {};
  // WM_GETTEXT is sent because GetWindowTextW does not read a control's text in another process.
  // The 512 includes the terminator, so longer text is cut to 511 characters; with no reply in
  // time the result is empty.
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      kReplyLimitMs, nullptr);
  return text;
}

void SetText(HWND hwnd, const wchar_t* text) {
  SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      kReplyLimitMs, nullptr);
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    // Tested before the clock, so a timeout of 0 still gives one try. The condition runs
    // repeatedly and must bear that.
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(20);
  }
}

bool WaitUntilIdle(HWND window, DWORD timeout_ms) {
  DWORD_PTR answer = 0;
  // WM_NULL does nothing in the receiver; a reply only shows that its thread is taking messages
  // again. Zero means it timed out, hung or the window is gone.
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeout_ms, &answer) != 0;
}

HWND FindProcessWindow(DWORD pid, const wchar_t* class_name, HWND owner) {
  WindowSearch search{pid, class_name, owner, nullptr};
  EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindProgramWindow() {
  HWND window = nullptr;
  EnumWindows(&MatchProgramWindow, reinterpret_cast<LPARAM>(&window));
  return window;
}

// Posted rather than sent: a click that opens a message box would otherwise hold the driver until
// that box closed.
void PostClick(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

}  // namespace quillon::driver
