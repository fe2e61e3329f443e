#include "platform/dialogs.h"

#include <windows.h>

#include <string>

#include "platform/win32/event_loop_win32.h"

namespace quillon::platform {
namespace {

class WindowsDialogs final : public Dialogs {
 public:
  void ShowMessage(std::wstring_view text, MessageIcon icon) override {
    const UINT style = MB_OK | (icon == MessageIcon::Stop ? MB_ICONERROR : MB_ICONINFORMATION);
    const std::wstring copy(text);
    MessageBoxW(DialogOwner(), copy.c_str(), L"Quillon", style);
  }
};

}  // namespace

Dialogs& SystemDialogs() {
  static WindowsDialogs dialogs;
  return dialogs;
}

}  // namespace quillon::platform
