/*
 * Shows messages and yes/no questions as system message boxes owned by the loop's dialog window.
 * Each call returns only once the box is closed, while the box's own loop keeps dispatching
 * messages, so other window handlers can run meanwhile.
 */
#include "platform/dialogs.h"

#include <windows.h>

#include <string>

#include "platform/win32/event_loop_win32.h"

namespace quillon::platform {
namespace {

class WindowsDialogs final : public Dialogs {
 public:
  void ShowMessage(std::wstring_view text, MessageIcon icon) override {
    const UINT icon_style = icon == MessageIcon::Stop          ? MB_ICONERROR
                            : icon == MessageIcon::Information ? MB_ICONINFORMATION
                                                               : MB_ICONQUESTION;
    // A string_view need not end in a null character, which MessageBoxW relies on.
    const std::wstring copy(text);
    MessageBoxW(DialogOwner(), copy.c_str(), L"Quillon", MB_OK | icon_style);
  }
  bool AskYesNo(std::wstring_view text) override {
    const std::wstring copy(text);
    // Anything but Yes counts as no, including the 0 returned when the box cannot be shown.
    return MessageBoxW(DialogOwner(), copy.c_str(), L"Quillon", MB_YESNO | MB_ICONQUESTION) ==
           IDYES;
  }
};

}  // namespace

Dialogs& SystemDialogs() {
  static WindowsDialogs dialogs;
  return dialogs;
}

}  // namespace quillon::platform
