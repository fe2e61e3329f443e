#include "tests/support/win32/registry_scratch.h"

#include <atomic>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace quillon::test {
namespace {

constexpr char kMachinePrefix[] = "[HKEY_LOCAL_MACHINE\\";

std::wstring WindowsFolder() {
  wchar_t buffer[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
  return std::wstring(buffer, length);
}

}  // namespace

int RunAndWait(const std::wstring& application, const std::wstring& command_line) {
  STARTUPINFOW start{};
  start.cb = sizeof(start);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into its command line, so it gets a mutable copy.
  std::wstring line = command_line;
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &start, &info)) {
    return -1;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return static_cast<int>(code);
}

ScratchLocalMachine::ScratchLocalMachine() {
  static std::atomic<int> counter{0};
  // Process id and counter keep keys apart across processes and within one: 1234-0, then 1234-1.
  path_ = L"Software\\QuillonTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(counter++);
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key_, nullptr) != ERROR_SUCCESS ||
      RegOverridePredefKey(HKEY_LOCAL_MACHINE, key_) != ERROR_SUCCESS) {
    throw std::runtime_error("scratch registry key not set up");
  }
}

ScratchLocalMachine::~ScratchLocalMachine() {
  // The override goes first, so that HKEY_LOCAL_MACHINE does not refer to a closed key.
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  RegCloseKey(key_);
  RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
}

int ScratchLocalMachine::Import(const std::string& reg_text) {
  // regedit runs in its own process, where HKEY_LOCAL_MACHINE is the real
  // one: the fixture's keys are moved below the scratch key instead.
  std::string text = reg_text;
  std::string scratch = "[HKEY_CURRENT_USER\\";
  for (wchar_t ch : path_) scratch += static_cast<char>(ch);
  scratch += "\\";
  // [HKEY_LOCAL_MACHINE\Software\X] becomes
  // [HKEY_CURRENT_USER\Software\QuillonTests\1234-0\Software\X]. The search resumes after the
  // inserted text, and sizeof minus 1 leaves out the terminating null.
  for (auto at = text.find(kMachinePrefix); at != std::string::npos;
       at = text.find(kMachinePrefix, at + scratch.size())) {
    text.replace(at, sizeof kMachinePrefix - 1, scratch);
  }
  TempDir dir;
  const std::wstring file = dir.write(L"fixture.reg", text);
  return RunAndWait(WindowsFolder() + L"\\regedit.exe", L"regedit.exe /S \"" + file + L"\"");
}

}  // namespace quillon::test
