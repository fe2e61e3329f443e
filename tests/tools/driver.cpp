// Drives the real QuillonReport.exe from outside, through the Win32 API, and
// reads back what an X screenshot cannot show: control classes, texts,
// geometry, focus, message box texts and icons, exit codes. Each case is one
// ctest test: quillon_driver <case> <path of QuillonReport.exe>.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

#define CHECK(condition)                                                                 \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++g_failures;                                                                      \
    }                                                                                    \
  } while (0)

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t ch : text) out += ch < 128 ? static_cast<char>(ch) : '?';
  return out;
}

#define CHECK_TEXT(actual, expected)                                                    \
  do {                                                                                  \
    const std::wstring a_ = (actual);                                                   \
    const std::wstring e_ = (expected);                                                 \
    if (a_ != e_) {                                                                     \
      std::fprintf(stderr, "%s:%d: text \"%s\", expected \"%s\"\n", __FILE__, __LINE__, \
                   Narrow(a_).c_str(), Narrow(e_).c_str());                             \
      ++g_failures;                                                                     \
    }                                                                                   \
  } while (0)

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// WM_GETTEXT works across processes (the system copies the text).
std::wstring TextOf(HWND hwnd) {
  wchar_t text[512] = {};
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                      nullptr);
  return text;
}

void SetText(HWND hwnd, const wchar_t* text) {
  SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                      nullptr);
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(20);
  }
}

// The expected window, written out independently of the program's tables:
// positions in twips in the window's client area (frame + offset).
struct Expected {
  const wchar_t* name;
  const wchar_t* class_name;
  const wchar_t* text;
  int left, top, width, height;
  bool tab_stop;
  enum { Locked, Unlocked, Neither } shown;
};

const Expected kControls[] = {
    {L"frPassword", L"Button", L"Enter Support Diagnostics Password", 120, 120, 4575, 3855, false,
     Expected::Locked},
    {L"lblPassword", L"Static", L"Enter the password provided by Tech Support", 360, 1440, 4095,
     255, false, Expected::Locked},
    {L"txtPassword", L"Edit", L"", 360, 1800, 4095, 375, true, Expected::Locked},
    {L"cmdOK", L"Button", L"&OK", 3480, 2520, 975, 375, true, Expected::Locked},
    {L"cmdCancel", L"Button", L"&Cancel", 2160, 2520, 1095, 375, true, Expected::Locked},
    {L"frTicketID", L"Button", L"Ticket ID", 120, 120, 4575, 1515, false, Expected::Unlocked},
    {L"lblInfo", L"Static",
     L"If you have a Ticket ID number, please enter it below. This will help support technicians "
     L"expedite your case. ",
     240, 480, 4335, 495, false, Expected::Unlocked},
    {L"txtTicketNumber", L"Edit", L"", 240, 1080, 2295, 375, true, Expected::Unlocked},
    {L"lblexample", L"Static", L"Example: ADE-328887", 2640, 1200, 1935, 255, false,
     Expected::Unlocked},
    {L"frQuillon", L"Button", L"Quillon", 120, 2160, 4575, 1215, false, Expected::Unlocked},
    {L"Command1", L"Button", L"&Send", 720, 2520, 3375, 615, true, Expected::Unlocked},
    {L"lblwait", L"Static", L"Please wait..", 1080, 3600, 2895, 255, false, Expected::Neither},
};

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

struct WindowSearch {
  DWORD pid;
  const wchar_t* class_name;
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
  return FALSE;
}

// The first top-level window of the process with the class (and owner).
HWND FindProcessWindow(DWORD pid, const wchar_t* class_name, HWND owner) {
  WindowSearch search{pid, class_name, owner, nullptr};
  EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

class App {
 public:
  App(const std::wstring& exe, const std::wstring& arguments) {
    std::wstring command = L"\"" + exe + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_)) {
      std::fprintf(stderr, "cannot start %s: error %lu\n", Narrow(command).c_str(), GetLastError());
      return;
    }
    WaitForInputIdle(process_.hProcess, 20000);
    WaitFor([&] { return (window_ = FindOwnWindow(L"frmQuillon", nullptr)) != nullptr; }, 20000);
    // Its first layout is applied before it shows; wait until it is shown.
    WaitFor([&] { return window_ && IsWindowVisible(window_); }, 5000);
  }
  ~App() {
    if (!process_.hProcess) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(process_.hProcess, 5000) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
      }
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  HWND window() const { return window_; }
  bool started() const { return window_ != nullptr; }

  // The first of this process's top-level windows of the class (and owner).
  HWND FindOwnWindow(const wchar_t* class_name, HWND owner) const {
    return FindProcessWindow(process_.dwProcessId, class_name, owner);
  }

  HWND Control(const wchar_t* name) const {
    HWND child = GetWindow(window_, GW_CHILD);
    for (const Expected& e : kControls) {
      if (child == nullptr) return nullptr;
      if (std::wcscmp(e.name, name) == 0) return child;
      child = GetWindow(child, GW_HWNDNEXT);
    }
    return nullptr;
  }

  HWND WaitForMessageBox(DWORD timeout_ms) const {
    HWND box = nullptr;
    WaitFor([&] { return (box = FindOwnWindow(L"#32770", window_)) != nullptr; }, timeout_ms);
    return box;
  }

  HWND Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(process_.dwThreadId, &info);
    return info.hwndFocus;
  }

  // The process's exit code once it ended, or -1 when it still runs.
  long WaitForExit(DWORD timeout_ms) const {
    if (WaitForSingleObject(process_.hProcess, timeout_ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

RECT ClientRectOf(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void CheckLayout(const App& app, bool unlocked) {
  const int dpi = ScreenDpi();
  RECT outer{};
  GetWindowRect(app.window(), &outer);
  CHECK(outer.right - outer.left == MulDiv(4890, dpi, 1440));
  CHECK(outer.bottom - outer.top == MulDiv(4575, dpi, 1440));
  CHECK_TEXT(TextOf(app.window()), L"Quillon");
  for (const Expected& e : kControls) {
    HWND child = app.Control(e.name);
    CHECK(child != nullptr);
    if (child == nullptr) continue;
    CHECK_TEXT(ClassOf(child), e.class_name);
    if (std::wcscmp(e.class_name, L"Edit") != 0) CHECK_TEXT(TextOf(child), e.text);
    const RECT rect = ClientRectOf(child);
    const bool placed = rect.left == MulDiv(e.left, dpi, 1440) &&
                        rect.top == MulDiv(e.top, dpi, 1440) &&
                        rect.right - rect.left == MulDiv(e.width, dpi, 1440) &&
                        rect.bottom - rect.top == MulDiv(e.height, dpi, 1440);
    if (!placed) {
      std::fprintf(stderr, "%s at %ld,%ld %ldx%ld\n", Narrow(e.name).c_str(), rect.left, rect.top,
                   rect.right - rect.left, rect.bottom - rect.top);
    }
    CHECK(placed);
    const bool should_show = e.shown == (unlocked ? Expected::Unlocked : Expected::Locked);
    if ((IsWindowVisible(child) != FALSE) != should_show) {
      std::fprintf(stderr, "%s visible: %d\n", Narrow(e.name).c_str(), IsWindowVisible(child));
    }
    CHECK((IsWindowVisible(child) != FALSE) == should_show);
    CHECK(((GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) != 0) == e.tab_stop);
  }
}

// Cases ------------------------------------------------------------------

void Layouts(const std::wstring& exe) {
  {
    App app(exe, L"");
    CHECK(app.started());
    if (!app.started()) return;
    CheckLayout(app, false);
    const LONG style = GetWindowLongW(app.window(), GWL_STYLE);
    CHECK((style & WS_MAXIMIZEBOX) == 0);
    CHECK((style & WS_THICKFRAME) == 0);
    HWND password = app.Control(L"txtPassword");
    CHECK((GetWindowLongW(password, GWL_STYLE) & ES_PASSWORD) != 0);
    CHECK(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0) == L'*');
    CHECK(app.Focus() == password);
    // Tab order: the code box, OK, Cancel, and round again.
    HWND ok = app.Control(L"cmdOK");
    HWND cancel = app.Control(L"cmdCancel");
    CHECK(GetNextDlgTabItem(app.window(), password, FALSE) == ok);
    CHECK(GetNextDlgTabItem(app.window(), ok, FALSE) == cancel);
    CHECK(GetNextDlgTabItem(app.window(), cancel, FALSE) == password);
    // lblwait stays hidden until a run.
    CHECK(!IsWindowVisible(app.Control(L"lblwait")));
  }
  {
    App app(exe, L"sendreport");
    CHECK(app.started());
    if (!app.started()) return;
    CheckLayout(app, true);
    HWND ticket = app.Control(L"txtTicketNumber");
    HWND send = app.Control(L"Command1");
    CHECK(app.Focus() == ticket);
    CHECK(GetNextDlgTabItem(app.window(), ticket, FALSE) == send);
    CHECK(GetNextDlgTabItem(app.window(), send, FALSE) == ticket);
  }
}

// The rejection box: its text, title, stop icon and single OK button; closed
// with a posted click. Returns false when no box came.
bool CheckAndCloseRejection(const App& app) {
  HWND box = app.WaitForMessageBox(10000);
  CHECK(box != nullptr);
  if (box == nullptr) return false;
  CHECK_TEXT(TextOf(box), L"Quillon");
  CHECK_TEXT(TextOf(GetDlgItem(box, 0xFFFF)), L"Incorrect password.");
  int buttons = 0;
  HWND ok = nullptr;
  bool has_icon = false;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == L"Button" && IsWindowVisible(child)) {
      ++buttons;
      ok = child;
    }
    // The icon's image (the stop sign) is checked on the screenshot: icon
    // handles are not comparable across processes under Wine.
    if (ClassOf(child) == L"Static" &&
        (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      has_icon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
    }
  }
  CHECK(buttons == 1);
  CHECK(has_icon);
  CHECK_TEXT(TextOf(ok), L"OK");
  PostMessageW(ok, BM_CLICK, 0, 0);
  CHECK(WaitFor([&] { return !IsWindow(box); }, 5000));
  return true;
}

// A report run shows message boxes (a registry key it cannot open, the
// outcome) and then ends the program: closes each box with a posted click on
// OK (No on a question) until the program has ended. Its exit code, or -1 when it still runs.
long FinishRun(const App& app, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  while (GetTickCount64() < end) {
    const long code = app.WaitForExit(100);
    if (code != -1) return code;
    if (HWND box = app.FindOwnWindow(L"#32770", app.window())) {
      // A question (the offer after a failed send) is answered No.
      HWND no = GetDlgItem(box, IDNO);
      PostMessageW(no ? no : GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
      WaitFor([&] { return !IsWindow(box); }, 5000);
    }
  }
  return -1;
}

void PressEnter(HWND control) {
  PostMessageW(control, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  PostMessageW(control, WM_CHAR, L'\r', 0x001C0001);
  PostMessageW(control, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC01C0001u));
}

void WrongCodes(const std::wstring& exe) {
  App app(exe, L"");
  CHECK(app.started());
  if (!app.started()) return;
  HWND password = app.Control(L"txtPassword");
  HWND ok = app.Control(L"cmdOK");
  // Wrong case, empty, and a right code with a blank: each rejected the same way.
  for (const wchar_t* typed : {L"Quorn", L"", L"bristow "}) {
    SetText(password, typed);
    PostMessageW(ok, BM_CLICK, 0, 0);
    if (!CheckAndCloseRejection(app)) return;
    CHECK_TEXT(TextOf(password), L"");
    CHECK(IsWindowVisible(app.Control(L"frPassword")));
    CHECK(!IsWindowVisible(app.Control(L"frTicketID")));
  }
  // The same through Enter in the box, after a click into it.
  PostMessageW(password, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(password, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  CHECK(WaitFor([&] { return app.Focus() == password; }, 2000));
  SetText(password, L"QUORN");
  PressEnter(password);
  CheckAndCloseRejection(app);
  CHECK_TEXT(TextOf(password), L"");
  // The box gets the focus back after the message.
  const bool refocused = WaitFor([&] { return app.Focus() == password; }, 2000);
  if (!refocused) {
    std::fprintf(stderr, "focus %p, password %p, main %p, active %p\n",
                 static_cast<void*>(app.Focus()), static_cast<void*>(password),
                 static_cast<void*>(app.window()), static_cast<void*>(GetForegroundWindow()));
  }
  CHECK(refocused);
}

void Unlock(const std::wstring& exe) {
  for (const bool by_enter : {false, true}) {
    App app(exe, L"");
    CHECK(app.started());
    if (!app.started()) return;
    HWND password = app.Control(L"txtPassword");
    // Esc does nothing: no cancel button.
    PostMessageW(password, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    Sleep(300);
    CHECK(app.WaitForExit(0) == -1);
    CHECK(app.FindOwnWindow(L"#32770", app.window()) == nullptr);
    SetText(password, by_enter ? L"quorn" : L"bristow");
    if (by_enter) {
      PressEnter(password);
    } else {
      PostMessageW(app.Control(L"cmdOK"), BM_CLICK, 0, 0);
    }
    CHECK(WaitFor([&] { return IsWindowVisible(app.Control(L"frTicketID")) != FALSE; }, 5000));
    CHECK(app.FindOwnWindow(L"#32770", app.window()) == nullptr);
    CheckLayout(app, true);
    CHECK(WaitFor([&] { return app.Focus() == app.Control(L"txtTicketNumber"); }, 2000));
  }
}

// A copy of the exe in a scratch folder, with the files a test puts beside it.
class Installed {
 public:
  Installed(const std::wstring& exe, const std::map<std::wstring, std::string>& files) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"quillon-driver-" + std::to_wstring(GetCurrentProcessId()) +
              L"-" + std::to_wstring(GetTickCount64());
    CreateDirectoryW(folder_.c_str(), nullptr);
    exe_ = folder_ + L"\\QuillonReport.exe";
    CHECK(CopyFileW(exe.c_str(), exe_.c_str(), FALSE) != FALSE);
    for (const auto& [name, bytes] : files) {
      HANDLE file = CreateFileW((folder_ + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written = 0;
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      CloseHandle(file);
    }
  }
  ~Installed() {
    WaitFor([&] { return DeleteFileW(exe_.c_str()) != FALSE; }, 5000);
    // Also the work files and the log a report run leaves beside the exe.
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((folder_ + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
          DeleteFileW((folder_ + L"\\" + data.cFileName).c_str());
        }
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    RemoveDirectoryW(folder_.c_str());
  }
  const std::wstring& exe() const { return exe_; }

 private:
  std::wstring folder_;
  std::wstring exe_;
};

void CloseAndSend(const std::wstring& exe) {
  {
    App app(exe, L"");
    PostMessageW(app.Control(L"cmdCancel"), BM_CLICK, 0, 0);
    CHECK(app.WaitForExit(10000) == 0);
  }
  {
    App app(exe, L"sendreport");
    PostMessageW(app.window(), WM_CLOSE, 0, 0);
    CHECK(app.WaitForExit(10000) == 0);
  }
  {
    // Send runs the report run, which closes the window and ends the program.
    // The run writes its files beside the exe: a copy in a scratch folder.
    Installed installed(exe, {{L"Quillon.ini", "[Settings]\r\nSendFailure=end\r\n"}});
    App app(installed.exe(), L"sendreport");
    SetText(app.Control(L"txtTicketNumber"), L"ADE-328887");
    PostMessageW(app.Control(L"Command1"), BM_CLICK, 0, 0);
    // A second press while the run is under way starts nothing.
    PostMessageW(app.Control(L"Command1"), BM_CLICK, 0, 0);
    CHECK(FinishRun(app, 60000) == 0);
  }
  {
    // Enter on the focused Send button presses it.
    Installed installed(exe, {{L"Quillon.ini", "[Settings]\r\nSendFailure=end\r\n"}});
    App app(installed.exe(), L"sendreport");
    HWND send = app.Control(L"Command1");
    PostMessageW(app.Control(L"txtTicketNumber"), WM_KEYDOWN, VK_TAB, 0x000F0001);
    CHECK(WaitFor([&] { return app.Focus() == send; }, 2000));
    PostMessageW(send, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    CHECK(FinishRun(app, 60000) == 0);
  }
}

void ConfiguredCodes(const std::wstring& exe) {
  Installed installed(exe, {{L"Quillon.ini", "[Settings]\r\nAccessCodes=alpha,beta\r\n"}});
  App app(installed.exe(), L"");
  CHECK(app.started());
  if (!app.started()) return;
  HWND password = app.Control(L"txtPassword");
  SetText(password, L"quorn");
  PostMessageW(app.Control(L"cmdOK"), BM_CLICK, 0, 0);
  CheckAndCloseRejection(app);
  SetText(password, L"beta");
  PostMessageW(app.Control(L"cmdOK"), BM_CLICK, 0, 0);
  CHECK(WaitFor([&] { return IsWindowVisible(app.Control(L"frTicketID")) != FALSE; }, 5000));
}

std::string ReadFileBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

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
    Installed installed(exe, {{L"kvicon.ico", bytes}});
    App app(installed.exe(), L"");
    CHECK(app.started());
    if (!app.started()) return;
    Sleep(300);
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
    CHECK(WaitForSingleObject(second.hProcess, 15000) == WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(second.hProcess, &code);
    CHECK(code == 0);
    CloseHandle(second.hThread);
    CloseHandle(second.hProcess);
  }
  // The second ended by itself: it kept no window. The first is untouched.
  CHECK(IsWindow(first.window()));
  CHECK(first.WaitForExit(0) == -1);
  CHECK(IsWindowVisible(first.Control(L"frPassword")));
}

// A main window of a QuillonReport.exe process (not a test program's own).
BOOL CALLBACK MatchProgramWindow(HWND hwnd, LPARAM data) {
  if (ClassOf(hwnd) != L"frmQuillon") return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return TRUE;
  wchar_t image[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const bool named = QueryFullProcessImageNameW(process, 0, image, &size) != FALSE;
  CloseHandle(process);
  const std::wstring path(image, named ? size : 0);
  const std::wstring suffix = L"\\QuillonReport.exe";
  if (path.size() < suffix.size() ||
      _wcsicmp(path.c_str() + path.size() - suffix.size(), suffix.c_str()) != 0) {
    return TRUE;
  }
  *reinterpret_cast<HWND*>(data) = hwnd;
  return FALSE;
}

// A control of the running program by its name; null when there is none.
HWND ProgramControl(const std::wstring& control_name) {
  HWND window = nullptr;
  EnumWindows(&MatchProgramWindow, reinterpret_cast<LPARAM>(&window));
  if (window == nullptr) return nullptr;
  HWND child = GetWindow(window, GW_CHILD);
  for (const Expected& e : kControls) {
    if (child == nullptr) return nullptr;
    if (control_name == e.name) return child;
    child = GetWindow(child, GW_HWNDNEXT);
  }
  return nullptr;
}

// Prints the screen centre of a control, for xdotool: "x y".
int Locate(const std::wstring& control_name) {
  HWND control = ProgramControl(control_name);
  if (control == nullptr) return 1;
  RECT rect{};
  GetWindowRect(control, &rect);
  std::printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  return 0;
}

// Prints whether a control of the running program is shown, and its text
// ("shown Please wait.. 42%"), read while the program runs.
int ControlText(const std::wstring& control_name) {
  HWND control = ProgramControl(control_name);
  if (control == nullptr) return 1;
  std::printf("%s %s\n", IsWindowVisible(control) ? "shown" : "hidden",
              Narrow(TextOf(control)).c_str());
  return 0;
}

// The running program's main window and, when one is up, its message box.
std::vector<HWND> ProgramWindows() {
  std::vector<HWND> found;
  HWND window = nullptr;
  EnumWindows(&MatchProgramWindow, reinterpret_cast<LPARAM>(&window));
  if (window == nullptr) return found;
  found.push_back(window);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (HWND box = FindProcessWindow(pid, L"#32770", window); box != nullptr) found.push_back(box);
  return found;
}

// Waits until the program's windows have handled what was sent to them and
// are painted: a round trip through each window's thread, a synchronous
// repaint, and a second round trip. Used instead of a fixed pause before a
// screenshot or a check.
int Settle(const std::wstring& seconds) {
  const UINT timeout_ms = static_cast<UINT>(std::wcstoul(seconds.c_str(), nullptr, 10)) * 1000;
  const std::vector<HWND> windows = ProgramWindows();
  if (windows.empty()) return 1;
  for (HWND window : windows) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeout_ms, &answer)) {
      return 1;
    }
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, timeout_ms, &answer)) {
      return 1;
    }
  }
  return 0;
}

// Waits until a control of the running program is shown, then settles.
int WaitShown(const std::wstring& control_name, const std::wstring& seconds) {
  const DWORD timeout_ms = static_cast<DWORD>(std::wcstoul(seconds.c_str(), nullptr, 10)) * 1000;
  const bool shown = WaitFor(
      [&] {
        HWND control = ProgramControl(control_name);
        return control != nullptr && IsWindowVisible(control) != FALSE;
      },
      timeout_ms);
  return shown ? Settle(seconds) : 1;
}

// For the end-to-end tests: waits for the message box of the running
// QuillonReport.exe, prints its title, its OK button count and its text
// (UTF-8; the text last, as it may span lines), then closes it with a
// posted click on OK.
int Outcome(const std::wstring& seconds) {
  const DWORD timeout_ms = static_cast<DWORD>(std::wcstoul(seconds.c_str(), nullptr, 10)) * 1000;
  HWND window = nullptr;
  HWND box = nullptr;
  const bool found = WaitFor(
      [&] {
        window = nullptr;
        EnumWindows(&MatchProgramWindow, reinterpret_cast<LPARAM>(&window));
        if (window == nullptr) return false;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        box = FindProcessWindow(pid, L"#32770", window);
        return box != nullptr && IsWindowVisible(box);
      },
      timeout_ms);
  if (!found) {
    std::fprintf(stderr, "no message box within %ls s\n", seconds.c_str());
    return 1;
  }
  Sleep(200);  // let the box finish laying out its text
  HWND ok = nullptr;
  int buttons = 0;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == L"Button" && IsWindowVisible(child)) {
      ++buttons;
      if (TextOf(child) == L"OK") ok = child;
    }
  }
  const auto utf8 = [](const std::wstring& text) {
    std::string out(
        static_cast<std::size_t>(WideCharToMultiByte(
            CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(),
                        static_cast<int>(out.size()), nullptr, nullptr);
    return out;
  };
  std::printf("title: %s\nbuttons: %d\ntext: %s\n", utf8(TextOf(box)).c_str(), buttons,
              utf8(TextOf(GetDlgItem(box, 0xFFFF))).c_str());
  std::fflush(stdout);
  if (ok == nullptr) return 1;
  PostMessageW(ok, BM_CLICK, 0, 0);
  return WaitFor([&] { return !IsWindow(box); }, 5000) ? 0 : 1;
}

// For the end-to-end tests: waits for a question box of the running
// QuillonReport.exe, prints its title, its buttons, whether it shows an icon
// and its text, then answers it with a posted click on Yes or No ("none"
// leaves it open, for a screenshot).
int Answer(const std::wstring& answer, const std::wstring& seconds) {
  const DWORD timeout_ms = static_cast<DWORD>(std::wcstoul(seconds.c_str(), nullptr, 10)) * 1000;
  HWND box = nullptr;
  const bool found = WaitFor(
      [&] {
        HWND window = nullptr;
        EnumWindows(&MatchProgramWindow, reinterpret_cast<LPARAM>(&window));
        if (window == nullptr) return false;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        box = FindProcessWindow(pid, L"#32770", window);
        return box != nullptr && IsWindowVisible(box) && GetDlgItem(box, IDYES) != nullptr;
      },
      timeout_ms);
  if (!found) {
    std::fprintf(stderr, "no question box within %ls s\n", seconds.c_str());
    return 1;
  }
  Sleep(200);  // let the box finish laying out its text
  int buttons = 0;
  bool has_icon = false;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == L"Button" && IsWindowVisible(child)) ++buttons;
    if (ClassOf(child) == L"Static" &&
        (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
      has_icon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
    }
  }
  std::wstring text = TextOf(GetDlgItem(box, 0xFFFF));
  std::string utf8(
      static_cast<std::size_t>(WideCharToMultiByte(
          CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr)),
      '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(),
                      static_cast<int>(utf8.size()), nullptr, nullptr);
  std::printf("title: %s\nbuttons: %d\nyes: %s\nno: %s\nicon: %d\ntext: %s\n",
              Narrow(TextOf(box)).c_str(), buttons, Narrow(TextOf(GetDlgItem(box, IDYES))).c_str(),
              Narrow(TextOf(GetDlgItem(box, IDNO))).c_str(), has_icon ? 1 : 0, utf8.c_str());
  std::fflush(stdout);
  if (answer == L"none") return 0;
  HWND button = GetDlgItem(box, answer == L"yes" ? IDYES : IDNO);
  if (button == nullptr) return 1;
  PostMessageW(button, BM_CLICK, 0, 0);
  return WaitFor([&] { return !IsWindow(box); }, 5000) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: quillon_driver <case> <QuillonReport.exe> | locate <control> | "
                 "text <control> | outcome <seconds> | answer <yes|no> <seconds>\n");
    return 2;
  }
  const std::wstring which = argv[1];
  if (which == L"locate") return Locate(argv[2]);
  if (which == L"text") return ControlText(argv[2]);
  if (which == L"outcome") return Outcome(argv[2]);
  if (which == L"answer" && argc > 3) return Answer(argv[2], argv[3]);
  if (which == L"settle") return Settle(argv[2]);
  if (which == L"shown" && argc > 3) return WaitShown(argv[2], argv[3]);
  const std::map<std::wstring, void (*)(const std::wstring&)> cases = {
      {L"layouts", &Layouts},
      {L"wrong_codes", &WrongCodes},
      {L"unlock", &Unlock},
      {L"close_and_send", &CloseAndSend},
      {L"configured_codes", &ConfiguredCodes},
      {L"icon_files", &IconFiles},
      {L"single_instance", &SingleInstance},
  };
  const auto found = cases.find(which);
  if (found == cases.end()) {
    std::fprintf(stderr, "unknown case\n");
    return 2;
  }
  found->second(argv[2]);
  std::printf("%s: %d failed checks\n", Narrow(which).c_str(), g_failures);
  return g_failures == 0 ? 0 : 1;
}
