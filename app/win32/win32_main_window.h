#pragma once
// The main window frmQuillon as a Win32 window: its controls, their layout at
// the window's DPI, keyboard routing and the pointer. It makes no decisions:
// every event goes to the window's logic (frmQuillon), which tells it what to
// show.
#include <windows.h>

#include <array>

#include "app/main_window.h"
#include "app/main_window_view.h"

namespace quillon {

// The window class, for FindWindow (second start, test driver).
inline constexpr wchar_t kMainWindowClass[] = L"frmQuillon";

class Win32MainWindow final : public MainWindowView {
 public:
  Win32MainWindow() = default;
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  // Creates the window, hidden, with every control; false on failure.
  bool Create(HINSTANCE instance);
  // The logic that receives the window's events.
  void SetHandlers(frmQuillon* handlers) { handlers_ = handlers; }
  // Shows the window and gives the focus to the current layout's first box.
  void Show(int show_command);

  HWND hwnd() const { return hwnd_; }
  HWND control(Control which) const { return controls_[static_cast<std::size_t>(which)]; }
  int dpi() const { return dpi_; }

  void ShowLayout(Layout layout) override;
  void SetOuterSize(int width_twips, int height_twips) override;
  void SetSendPanelTop(int top_twips) override;
  bool LoadIconFile(const std::wstring& path) override;
  std::wstring PasswordText() const override;
  void ClearPassword() override;
  std::wstring TicketText() const override;
  void SetSendEnabled(bool enabled) override;
  void SetWaitLabelVisible(bool visible) override;
  void SetWaitLabelText(const std::wstring& text) override;
  void SetWaitPointer(bool wait) override;
  void Close() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PasswordBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                          UINT_PTR id, DWORD_PTR data);
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void HandleCommand(int id);
  bool CreateControls(HINSTANCE instance);
  void ApplyFont();
  void ApplyGeometry();
  void ApplyOuterSize(const RECT* place);
  void FocusSaved();
  bool IsOwnButton(HWND hwnd) const;

  HWND hwnd_ = nullptr;
  frmQuillon* handlers_ = nullptr;
  std::array<HWND, kControlCount> controls_{};
  HFONT font_ = nullptr;
  HICON file_icon_big_ = nullptr;
  HICON file_icon_small_ = nullptr;
  HWND saved_focus_ = nullptr;
  int dpi_ = 96;
  int width_twips_ = kWindowWidthTwips;
  int height_twips_ = kWindowHeightTwips;
  int send_top_twips_ = kSendPanelTopTwips;
  bool wait_pointer_ = false;
};

}  // namespace quillon
