#pragma once
// What the main window's logic asks of its window: a passive view that makes
// no decisions. The Win32 window implements it; tests use a recording one.
#include <string>

#include "app/main_window_layout.h"

namespace quillon {

class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
  // Shows the layout's panels, hides the others and focuses the layout's
  // first control.
  virtual void ShowLayout(Layout layout) = 0;
  // The window's outer size, converted at its DPI.
  virtual void SetOuterSize(int width_twips, int height_twips) = 0;
  // Places frQuillon (with its button) at this top.
  virtual void SetSendPanelTop(int top_twips) = 0;
  // Makes the icon file the window's icon; false (icon unchanged) when the
  // file cannot be read as an icon.
  virtual bool LoadIconFile(const std::wstring& path) = 0;
  virtual std::wstring PasswordText() const = 0;
  virtual void ClearPassword() = 0;
  virtual std::wstring TicketText() const = 0;
  virtual void SetSendEnabled(bool enabled) = 0;
  // Shows or hides lblwait and paints the change at once.
  virtual void SetWaitLabelVisible(bool visible) = 0;
  // Changes lblwait's text and paints it at once.
  virtual void SetWaitLabelText(const std::wstring& text) = 0;
  // The wait pointer over the whole window, or the ordinary pointers again.
  virtual void SetWaitPointer(bool wait) = 0;
  // Destroys the window; the program then ends.
  virtual void Close() = 0;
};

}  // namespace quillon
