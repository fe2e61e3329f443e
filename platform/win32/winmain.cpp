// The executable's entry point: a thin shell around the core library.
#include <windows.h>

#include "platform/event_loop.h"
#include "platform/win32/event_loop_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  auto& loop = quillon::platform::UiEventLoop();
  loop.pump();
  return 0;
}
