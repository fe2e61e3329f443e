/*
 * Opens a file's folder with the file selected, first through the shell's API and, if that fails,
 * by starting Explorer with a command line. True from the second way means only that Explorer was
 * started, not that it found the file.
 */
#include "platform/file_browser.h"

#include <windows.h>
// windows.h first
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

namespace quillon::platform {
namespace {

// The shell's own call needs COM on this thread.
bool SelectInShell(const std::wstring& path) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  bool shown = false;
  if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str())) {
    shown = SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
    ILFree(item);
  }
  // Only a successful CoInitializeEx is balanced, S_FALSE (already initialised) included. When the
  // thread has another COM mode the call fails, and uninitialising would undo someone else's.
  if (SUCCEEDED(com)) CoUninitialize();
  return shown;
}

// Explorer's own command line, for shells without the call above.
bool SelectWithExplorer(const std::wstring& path) {
  wchar_t windows[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  // A length of MAX_PATH or more is the size needed, not a path written to the buffer.
  if (length == 0 || length >= MAX_PATH) return false;
  const std::wstring explorer = std::wstring(windows) + L"\\explorer.exe";
  // The quotes keep a path with spaces or commas in one piece.
  const std::wstring arguments = L"/select,\"" + path + L"\"";
  // ShellExecuteW signals success by a value above 32; lower ones are error codes.
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", explorer.c_str(),
                                                 arguments.c_str(), nullptr, SW_SHOWNORMAL)) > 32;
}

}  // namespace

bool ShowFileInFolder(const std::wstring& path) {
  return SelectInShell(path) || SelectWithExplorer(path);
}

}  // namespace quillon::platform
