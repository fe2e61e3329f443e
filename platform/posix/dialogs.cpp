#include "platform/dialogs.h"

#include <cstdio>

#include "platform/posix/native_path.h"

namespace quillon::platform {
namespace {

class HostDialogs final : public Dialogs {
 public:
  void ShowMessage(std::wstring_view text, MessageIcon icon) override {
    std::fprintf(stderr, "[Quillon %s] %s\n", icon == MessageIcon::Stop ? "stop" : "info",
                 ToUtf8(text).c_str());
  }
};

}  // namespace

Dialogs& SystemDialogs() {
  static HostDialogs dialogs;
  return dialogs;
}

}  // namespace quillon::platform
