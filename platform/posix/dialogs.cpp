/*
 * Replaces modal boxes with lines on standard error, so neither call waits for a user and the
 * program runs on without a display.
 */
#include "platform/dialogs.h"

#include <cstdio>

#include "platform/posix/native_path.h"

namespace quillon::platform {
namespace {

class HostDialogs final : public Dialogs {
 public:
  void ShowMessage(std::wstring_view text, MessageIcon icon) override {
    // The kind is printed in the line's prefix, since no icon can be shown.
    const char* kind = icon == MessageIcon::Stop          ? "stop"
                       : icon == MessageIcon::Information ? "info"
                                                          : "question";
    std::fprintf(stderr, "[Quillon %s] %s\n", kind, ToUtf8(text).c_str());
  }
  bool AskYesNo(std::wstring_view text) override {
    std::fprintf(stderr, "[Quillon question, answered No] %s\n", ToUtf8(text).c_str());
    // A caller therefore takes its No branch on the host every time.
    return false;
  }
};

}  // namespace

Dialogs& SystemDialogs() {
  static HostDialogs dialogs;
  return dialogs;
}

}  // namespace quillon::platform
