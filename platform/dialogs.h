#pragma once
// Modal message boxes with the title "Quillon", owned by the main window:
// messages with one OK button, questions with Yes and No. The caller waits
// until the user closes the box.
#include <string_view>

namespace quillon::platform {

enum class MessageIcon { Stop, Information, Question };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void ShowMessage(std::wstring_view text, MessageIcon icon) = 0;
  // The question icon, Yes and No; true when the user answers Yes.
  virtual bool AskYesNo(std::wstring_view text) = 0;
};

// Windows: MessageBoxW. Host: the text on standard error (no display there),
// and every question answered No.
Dialogs& SystemDialogs();

}  // namespace quillon::platform
