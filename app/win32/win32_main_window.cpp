#include "app/win32/win32_main_window.h"

#include <commctrl.h>

#include <string>

#include "app/run_step.h"
#include "app/win32/resources/resource_ids.h"
#include "platform/win32/event_loop_win32.h"

namespace quillon {
namespace {

// Control ids stay clear of IDOK and IDCANCEL: IsDialogMessage sends those
// for Enter and Esc, and the window has no default or cancel button.
constexpr int kFirstControlId = 100;
constexpr UINT_PTR kPasswordSubclassId = 1;
constexpr COLORREF kWaitTextColor = RGB(192, 0, 0);

template <typename Function>
Function SystemFunction(const char* name) {
  const FARPROC proc = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  // Through void(*)() so the compiler accepts the cast between function types.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

// GetDpiForWindow exists from Windows 10 1607 on; before it, the system DPI.
int WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi = SystemFunction<GetDpiForWindowFn>("GetDpiForWindow");
  if (get_dpi != nullptr && hwnd != nullptr) {
    if (const UINT dpi = get_dpi(hwnd); dpi != 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// The font the window's layout was drawn for, at the given DPI. "MS Shell
// Dlg 2" is the dialog font's name, which the system maps to Tahoma.
HFONT CreateDialogFont(int dpi) {
  LOGFONTW font{};
  font.lfHeight = -TwipsToPixels(kDialogFontTwips, dpi);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
  kDialogFontFace.copy(font.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

struct ControlClass {
  const wchar_t* class_name;
  DWORD style;
  DWORD ex_style;
};

ControlClass ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Frame:
      return {L"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::Label:
      return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    case ControlKind::TextBox:
      return {L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::PasswordBox:
      return {L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, WS_EX_CLIENTEDGE};
    case ControlKind::Button:
      return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
  }
  return {L"STATIC", 0, 0};
}

std::wstring WindowText(HWND hwnd) {
  if (hwnd == nullptr) return {};
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

}  // namespace

Win32MainWindow::~Win32MainWindow() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (font_ != nullptr) DeleteObject(font_);
  if (file_icon_big_ != nullptr) DestroyIcon(file_icon_big_);
  if (file_icon_small_ != nullptr) DestroyIcon(file_icon_small_);
}

bool Win32MainWindow::Create(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &Win32MainWindow::WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_QUILLON),
                                                     IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                     GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  window_class.hIconSm = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(IDI_QUILLON), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window_class.lpszClassName = kMainWindowClass;
  // A second window in the same process (tests) finds the class registered.
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return false;
  }
  // Fixed border, no maximize box: the size never changes while the tool runs.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  hwnd_ = CreateWindowExW(0, kMainWindowClass, kWindowCaption.data(), style, CW_USEDEFAULT,
                          CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) return false;
  dpi_ = WindowDpi(hwnd_);
  if (!CreateControls(instance)) return false;
  ApplyFont();
  ApplyOuterSize(nullptr);
  ApplyGeometry();
  platform::SetDialogWindow(hwnd_);
  return true;
}

bool Win32MainWindow::CreateControls(HINSTANCE instance) {
  int id = kFirstControlId;
  // Creation order is the tab order, and puts each label right before its box.
  for (const ControlSpec& spec : MainWindowControls()) {
    const ControlClass kind = ClassOf(spec.kind);
    const std::wstring caption(spec.caption);
    HWND child = CreateWindowExW(
        kind.ex_style, kind.class_name, caption.c_str(), WS_CHILD | kind.style, 0, 0, 0, 0, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance, nullptr);
    if (child == nullptr) return false;
    controls_[static_cast<std::size_t>(spec.control)] = child;
  }
  // Common controls 6 mask with a dot by default; the tool shows "*".
  SendMessageW(control(Control::txtPassword), EM_SETPASSWORDCHAR, L'*', 0);
  SetWindowSubclass(control(Control::txtPassword), &Win32MainWindow::PasswordBoxProc,
                    kPasswordSubclassId, reinterpret_cast<DWORD_PTR>(this));
  return true;
}

void Win32MainWindow::ApplyFont() {
  HFONT font = CreateDialogFont(dpi_);
  if (font == nullptr) return;
  for (HWND child : controls_) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  if (font_ != nullptr) DeleteObject(font_);
  font_ = font;
}

void Win32MainWindow::ApplyGeometry() {
  for (const ControlSpec& spec : MainWindowControls()) {
    const PixelRect rect = ControlPixels(spec.control, dpi_, send_top_twips_);
    MoveWindow(control(spec.control), rect.left, rect.top, rect.width, rect.height, TRUE);
  }
}

void Win32MainWindow::ApplyOuterSize(const RECT* place) {
  const int width = TwipsToPixels(width_twips_, dpi_);
  const int height = TwipsToPixels(height_twips_, dpi_);
  if (place != nullptr) {
    SetWindowPos(hwnd_, nullptr, place->left, place->top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Win32MainWindow::Show(int show_command) {
  ShowWindow(hwnd_, show_command);
  UpdateWindow(hwnd_);
  FocusSaved();
}

void Win32MainWindow::FocusSaved() {
  if (saved_focus_ != nullptr && IsWindowVisible(saved_focus_) && IsWindowEnabled(saved_focus_)) {
    SetFocus(saved_focus_);
  }
}

void Win32MainWindow::ShowLayout(Layout layout) {
  for (const ControlSpec& spec : MainWindowControls()) {
    if (spec.control == Control::lblwait) continue;
    ShowWindow(control(spec.control), ShownInLayout(spec.control, layout) ? SW_SHOWNA : SW_HIDE);
  }
  saved_focus_ = control(FirstFocus(layout));
  if (IsWindowVisible(hwnd_)) FocusSaved();
}

void Win32MainWindow::SetOuterSize(int width_twips, int height_twips) {
  width_twips_ = width_twips;
  height_twips_ = height_twips;
  ApplyOuterSize(nullptr);
}

void Win32MainWindow::SetSendPanelTop(int top_twips) {
  send_top_twips_ = top_twips;
  ApplyGeometry();
}

bool Win32MainWindow::LoadIconFile(const std::wstring& path) {
  HICON big =
      static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                    GetSystemMetrics(SM_CYICON), LR_LOADFROMFILE));
  if (big == nullptr) return false;
  HICON small = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), LR_LOADFROMFILE));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small ? small : big));
  if (file_icon_big_ != nullptr) DestroyIcon(file_icon_big_);
  if (file_icon_small_ != nullptr) DestroyIcon(file_icon_small_);
  file_icon_big_ = big;
  file_icon_small_ = small;
  return true;
}

std::wstring Win32MainWindow::PasswordText() const {
  return WindowText(control(Control::txtPassword));
}

void Win32MainWindow::ClearPassword() {
  SetWindowTextW(control(Control::txtPassword), L"");
  // Ready for the next try: the message box's owner is not always the window
  // that the system activates when the box goes.
  SetFocus(control(Control::txtPassword));
}

std::wstring Win32MainWindow::TicketText() const {
  return WindowText(control(Control::txtTicketNumber));
}

void Win32MainWindow::SetSendEnabled(bool enabled) {
  EnableWindow(control(Control::Command1), enabled ? TRUE : FALSE);
}

void Win32MainWindow::SetWaitLabelVisible(bool visible) {
  ShowWindow(control(Control::lblwait), visible ? SW_SHOWNA : SW_HIDE);
  // The run may block right after this (the system information capture):
  // paint now, not on the next pass of the loop.
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Win32MainWindow::SetWaitLabelText(const std::wstring& text) {
  HWND label = control(Control::lblwait);
  SetWindowTextW(label, text.c_str());
  // Painted now: during a fast send the socket's events keep the queue busy.
  UpdateWindow(label);
}

void Win32MainWindow::SetWaitPointer(bool wait) {
  wait_pointer_ = wait;
  SetCursor(LoadCursorW(nullptr, wait ? IDC_WAIT : IDC_ARROW));
}

void Win32MainWindow::Close() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

bool Win32MainWindow::IsOwnButton(HWND hwnd) const {
  return hwnd != nullptr &&
         (hwnd == control(Control::cmdOK) || hwnd == control(Control::cmdCancel) ||
          hwnd == control(Control::Command1));
}

void Win32MainWindow::HandleCommand(int id) {
  if (handlers_ == nullptr) return;
  if (id == IDOK) {
    // IsDialogMessage turns Enter into IDOK. There is no default button:
    // Enter presses the focused button and does nothing elsewhere.
    HWND focus = GetFocus();
    if (!IsOwnButton(focus) || !IsWindowVisible(focus) || !IsWindowEnabled(focus)) return;
    id = GetDlgCtrlID(focus);
  }
  const auto which = static_cast<Control>(id - kFirstControlId);
  // Nothing a handler raises may cross the window procedure.
  RunStep([&] {
    switch (which) {
      case Control::cmdOK:
        handlers_->cmdOK_Click();
        break;
      case Control::cmdCancel:
        handlers_->cmdCancel_Click();
        break;
      case Control::Command1:
        handlers_->Command1_Click();
        break;
      default:
        break;  // IDCANCEL (Esc) among them: no cancel button.
    }
  });
}

LRESULT CALLBACK Win32MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32MainWindow*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return self->HandleMessage(hwnd, message, wparam, lparam);
}

LRESULT Win32MainWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) HandleCommand(LOWORD(wparam));
      return 0;
    case WM_CLOSE:
      // Close box, Alt+F4, WM_CLOSE from outside: refused while a run is
      // under way; the run closes the window itself at its end.
      {
        bool may_close = false;
        RunStep([&] { may_close = handlers_ == nullptr || handlers_->Form_QueryUnload(); });
        if (!may_close) return 0;
      }
      DestroyWindow(hwnd);
      return 0;
    case WM_SETCURSOR:
      if (wait_pointer_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lparam) == control(Control::lblwait)) {
        HDC dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, kWaitTextColor);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_ACTIVATE:
      // As a dialog does: keep the focused box across deactivation (a
      // message box), so typing goes on where it stopped.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) saved_focus_ = focus;
        return 0;
      }
      if (!HIWORD(wparam)) FocusSaved();
      return 0;
    case WM_SETFOCUS:
      FocusSaved();
      return 0;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wparam);
      ApplyFont();
      ApplyOuterSize(reinterpret_cast<const RECT*>(lparam));
      ApplyGeometry();
      return 0;
    }
    case WM_DESTROY:
      platform::SetDialogWindow(nullptr);
      hwnd_ = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK Win32MainWindow::PasswordBoxProc(HWND hwnd, UINT message, WPARAM wparam,
                                                  LPARAM lparam, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<Win32MainWindow*>(data);
  switch (message) {
    case WM_GETDLGCODE: {
      // Enter belongs to the box, not to IsDialogMessage's default button.
      const auto* msg = reinterpret_cast<const MSG*>(lparam);
      if (msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) &&
          msg->wParam == VK_RETURN) {
        return DLGC_WANTMESSAGE | DefSubclassProc(hwnd, message, wparam, lparam);
      }
      break;
    }
    case WM_KEYDOWN:
      RunStep([&] {
        if (self->handlers_ != nullptr) {
          self->handlers_->txtPassword_KeyDown(static_cast<int>(wparam));
        }
      });
      if (wparam == VK_RETURN) return 0;
      break;
    case WM_CHAR:
      // A single-line box beeps on Enter; the key was handled above.
      if (wparam == VK_RETURN) return 0;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, &Win32MainWindow::PasswordBoxProc, kPasswordSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

}  // namespace quillon
