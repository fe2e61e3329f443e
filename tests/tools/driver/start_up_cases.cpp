// What the program does as it starts: an icon file beside it, and a second
// start while one runs.
#include "platform/win32/unique_handle.h"
#include "tests/tools/driver/app_process.h"
#include "tests/tools/driver/cases.h"
#include "tests/tools/driver/checks.h"
#include "tests/tools/driver/installed_copy.h"

namespace quillon::driver {

// A readable, an empty and a corrupt kvicon.ico: the window comes up as
// usual and shows no message. (Whether the icon changed is read from the
// screenshot: Wine answers no icon queries across processes.)
// QUILLON_ICON_FILE names the readable icon.
void IconFiles(const std::wstring& exe) {
  wchar_t source[MAX_PATH] = {};
  GetEnvironmentVariableW(L"QUILLON_ICON_FILE", source, MAX_PATH);
  const std::string icon = ReadFileBytes(source);
  CHECK(!icon.empty());
  for (const std::string& bytes : {icon, std::string(), std::string("this is not an icon")}) {
    InstalledCopy installed(exe, {{L"kvicon.ico", bytes}});
    // The icon is read before the window shows, and App waits until the
    // program is idle after showing it: a message about the file would be up.
    App app(installed.exe(), L"");
    CHECK(app.started());
    if (!app.started()) return;
    CHECK(app.FindOwnWindow(L"#32770", app.window()) == nullptr);
    CHECK(IsWindowVisible(app.Control(L"frPassword")));
  }
}

void SingleInstance(const std::wstring& exe) {
  App first(exe, L"");
  CHECK(first.started());
  {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION second{};
    std::wstring command = L"\"" + exe + L"\" sendreport";
    CHECK(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &second) != FALSE);
    const platform::UniqueHandle process(second.hProcess);
    const platform::UniqueHandle thread(second.hThread);
    CHECK(WaitForSingleObject(process.get(), 15000) == WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    CHECK(code == 0);
  }
  // The second ended by itself: it kept no window. The first is untouched.
  CHECK(IsWindow(first.window()));
  CHECK(first.WaitForExit(0) == -1);
  CHECK(IsWindowVisible(first.Control(L"frPassword")));
}

}  // namespace quillon::driver
