// The executable's entry point: one instance, the main window, the loop.
// commctrl.h needs windows.h first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <chrono>
#include <memory>
#include <type_traits>

#include "app/diagnostics_report.h"
#include "app/main_window.h"
#include "app/tool_context.h"
#include "app/win32/win32_main_window.h"
#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "platform/registry.h"
#include "platform/win32/event_loop_win32.h"
#include "platform/win32/unique_handle.h"
#include "util/paths.h"

namespace {

using namespace quillon;

// Both instances would write the same work files beside the executable.
constexpr wchar_t kInstanceMutex[] = L"Local\\Corvane.Vaultline.QuillonReport";

// The first instance may still be creating its window: look for a moment.
void BringFirstInstanceToFront() {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (HWND first = FindWindowW(kMainWindowClass, nullptr)) {
      if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
      SetForegroundWindow(first);
      return;
    }
    Sleep(100);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  const platform::UniqueHandle instance_mutex(CreateMutexW(nullptr, FALSE, kInstanceMutex));
  if (instance_mutex.valid() && GetLastError() == ERROR_ALREADY_EXISTS) {
    BringFirstInstanceToFront();
    return 0;
  }

  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const ToolContext context = SystemContext();
  Win32MainWindow view;
  if (!view.Create(instance)) return 1;
  // The window's invisible components and the program's database object.
  // Winsock1: the TCP connection to the relay; xc: the zip writer.
  const net::TcpClientCreation Winsock1 = net::CreateTcpClient();
  ZipComponent xc;
  DBModule db;
  auto report_run = [&](ReportWindow& report_window) {
    RunDiagnosticsReport(context, report_window, db, xc, Winsock1);
  };
  frmQuillon window(view, context.dialogs, context.settings.AccessCodes, context.app_folder,
                    report_run);
  view.SetHandlers(&window);
  window.Form_Load(ArgumentText(GetCommandLineW()));
  view.Show(show_command);

  auto& loop = platform::UiEventLoop();
  while (!loop.quit_requested()) {
    loop.pump();
    if (!loop.quit_requested())
      loop.wait_until(std::chrono::steady_clock::now() + std::chrono::hours(1));
  }
  view.SetHandlers(nullptr);
  return platform::QuitExitCode();
}
