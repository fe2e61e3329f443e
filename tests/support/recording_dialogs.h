#pragma once
// Message boxes that are recorded instead of shown.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"

namespace quillon::test {

class RecordingDialogs final : public platform::Dialogs {
 public:
  void ShowMessage(std::wstring_view text, platform::MessageIcon icon) override {
    messages.emplace_back(text);
    icons.push_back(icon);
    if (on_show) on_show(text, icon);
  }
  std::vector<std::wstring> messages;
  std::vector<platform::MessageIcon> icons;
  // Told of every box as it shows, for tests that keep one list of events.
  std::function<void(std::wstring_view, platform::MessageIcon)> on_show;
};

}  // namespace quillon::test
