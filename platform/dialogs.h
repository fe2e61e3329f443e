#pragma once
// Modal message boxes: one OK button, the title "Quillon", owned by the main
// window. The caller waits until the user closes the box.
#include <string_view>

namespace quillon::platform {

enum class MessageIcon { Stop, Information };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void ShowMessage(std::wstring_view text, MessageIcon icon) = 0;
};

// Windows: MessageBoxW. Host: the text on standard error (no display there).
Dialogs& SystemDialogs();

}  // namespace quillon::platform
