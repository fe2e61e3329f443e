// ShellWait with the real cmd.exe under Wine.
#include "collectors/shell_wait.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/files.h"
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
