// ShellWait with the real cmd.exe under Wine.
#include "collectors/shell_wait.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/win32/child_output.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

TEST(WinShellWaitTest, OutcomesAndNoHandleLeft) {
  struct Case {
    const wchar_t* line;
    bool expected;
  };
  const Case cases[] = {
      {L"cmd /c exit 0", true},
      {L"cmd /c exit 3", true},                       // the exit code is not read
      {L"cmd /c quillon-no-such-command", true},      // cmd itself ran
      {L"quillon-no-such-program /c exit 0", false},  // nothing to start
      {L"\"C:\\no\\such\\folder\\x.exe\" arg", false},
  };
  DWORD before = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
  for (const Case& c : cases) {
    EXPECT_EQ(ShellWait(c.line), c.expected) << c.line;
  }
  DWORD after = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
  EXPECT_EQ(after, before);
}

TEST(WinShellWaitTest, ReportCommandRunsAndItsOutputIsAppendedOnEveryRun) {
  test::TempDir dir;
  const std::wstring out = dir.file(L"SysInfo.txt");
  // Wine's systeminfo writes nothing; the file for its output is made.
  EXPECT_TRUE(ShellWait(L"cmd /c systeminfo", out));
  EXPECT_TRUE(platform::FileExists(out));
  EXPECT_TRUE(ShellWait(L"cmd /c echo run", out));
  EXPECT_TRUE(ShellWait(L"cmd /c echo run", out));
  EXPECT_EQ(test::ReadAll(dir.native() / "SysInfo.txt"), "run\r\nrun\r\n");
}

TEST(WinShellWaitTest, ChildGetsTheOutputFileAndNoOtherHandle) {
  test::TempDir dir;
  dir.write(L"SysInfo.txt", "earlier run\r\n");
  // An inheritable handle of this process that the child must not receive.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE secret = CreateFileW(dir.file(L"secret.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(secret, INVALID_HANDLE_VALUE);
  const std::wstring line = L"\"" + std::wstring(QR_HANDLE_PROBE) + L"\" " +
                            std::to_wstring(reinterpret_cast<std::uintptr_t>(secret));
  const bool ran = ShellWait(line, dir.file(L"SysInfo.txt"));
  CloseHandle(secret);
  EXPECT_TRUE(ran);
  EXPECT_EQ(test::ReadAll(dir.native() / "SysInfo.txt"),
            "earlier run\r\nprobe out\r\nprobe err\r\n");
  EXPECT_EQ(test::ReadAll(dir.native() / "secret.txt"), "");
}

// The start record by whether the list of handles to inherit could be made:
// without it the child inherits nothing, so the record must not name our
// handles as its standard output and error (Wine copies the handles a
// record names into the child even then).
TEST(WinShellWaitTest, ChildIsGivenTheOutputOnlyThroughTheHandleList) {
  test::TempDir dir;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileW(dir.file(L"SysInfo.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  ASSERT_TRUE(InitializeProcThreadAttributeList(list, 1, 0, &size));
  ASSERT_TRUE(UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &output,
                                        sizeof output, nullptr, nullptr));
  for (const bool made : {true, false}) {
    STARTUPINFOEXW start{};
    start.StartupInfo.cb = sizeof start;
    start.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    const platform::ChildInheritance given =
        platform::HandOutputToChild(start, output, made ? list : nullptr);
    EXPECT_EQ(given.inherit_handles, made ? TRUE : FALSE) << made;
    EXPECT_EQ(given.creation_flags, made ? DWORD{EXTENDED_STARTUPINFO_PRESENT} : 0u) << made;
    EXPECT_EQ(start.lpAttributeList, made ? list : nullptr) << made;
    EXPECT_EQ(start.StartupInfo.dwFlags, made ? DWORD{STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES}
                                              : DWORD{STARTF_USESHOWWINDOW})
        << made;
    EXPECT_EQ(start.StartupInfo.hStdOutput, made ? output : nullptr) << made;
    EXPECT_EQ(start.StartupInfo.hStdError, made ? output : nullptr) << made;
    EXPECT_EQ(start.StartupInfo.hStdInput, nullptr) << made;
    // The probe starts with that record and writes nothing to the file
    // unless it was given it.
    std::wstring line = L"\"" + std::wstring(QR_HANDLE_PROBE) + L"\"";
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, given.inherit_handles,
                               NORMAL_PRIORITY_CLASS | given.creation_flags, nullptr, nullptr,
                               &start.StartupInfo, &info))
        << made;
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    EXPECT_EQ(test::ReadAll(dir.native() / "SysInfo.txt"), "probe out\r\nprobe err\r\n") << made;
  }
  DeleteProcThreadAttributeList(list);
  CloseHandle(output);
}

TEST(WinShellWaitTest, CommandThatCannotStartLeavesNoOutputFile) {
  test::TempDir dir;
  EXPECT_FALSE(ShellWait(L"quillon-no-such-program /c exit 0", dir.file(L"SysInfo.txt")));
  EXPECT_FALSE(platform::FileExists(dir.file(L"SysInfo.txt")));
}

TEST(WinShellWaitTest, PlantedFilesInTheCurrentFolderNeverRun) {
  test::TempDir planted;
  test::TempDir out;
  const std::wstring marker = out.file(L"planted.txt");
  // A systeminfo.bat and a cmd.bat where a bare name would be searched first.
  for (const wchar_t* name : {L"systeminfo.bat", L"systeminfo.cmd", L"cmd.bat"}) {
    std::string script = "@echo planted>\"";
    for (wchar_t ch : marker) script += static_cast<char>(ch);
    script += "\"\r\n";
    planted.write(name, script);
  }
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(planted.folder().c_str()));
  const bool ran = ShellWait(L"cmd /c systeminfo", out.file(L"SysInfo.txt"));
  SetCurrentDirectoryW(previous);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(platform::FileExists(marker));
}

// While the child runs the window is painted; input stays queued for later.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  static_cast<void>(wparam);
  auto* counts = reinterpret_cast<std::atomic<int>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    if (counts != nullptr) ++counts[0];
    return 0;
  }
  if (message == WM_APP && counts != nullptr) ++counts[1];
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST(WinShellWaitTest, WindowKeepsPaintingWhileWaiting) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = CountingProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"QuillonShellWaitTest";
  RegisterClassW(&window_class);
  HWND window = CreateWindowW(L"QuillonShellWaitTest", L"wait", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                              0, 200, 100, nullptr, nullptr, window_class.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  std::atomic<int> counts[2] = {0, 0};  // paints, posted messages handled
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(counts));
  UpdateWindow(window);
  counts[0] = 0;

  PostMessageW(window, WM_APP, 0, 0);
  // Another thread keeps damaging the window while the child runs.
  std::atomic<bool> done{false};
  std::thread damage([&] {
    while (!done) {
      InvalidateRect(window, nullptr, FALSE);
      Sleep(20);
    }
  });
  // A child that runs for a while: cmd counting to 20,000.
  EXPECT_TRUE(ShellWait(L"cmd /c for /l %i in (1,1,20000) do @rem"));
  done = true;
  damage.join();

  EXPECT_GT(counts[0].load(), 1);
  EXPECT_EQ(counts[1].load(), 0);  // the posted message waited
  MSG message;
  EXPECT_TRUE(PeekMessageW(&message, window, WM_APP, WM_APP, PM_REMOVE));
  DestroyWindow(window);
  UnregisterClassW(L"QuillonShellWaitTest", window_class.hInstance);
}

}  // namespace
}  // namespace quillon
