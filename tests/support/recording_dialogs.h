#pragma once
// Message boxes that are recorded instead of shown; questions are recorded
// with the question icon and answered from a list (No when it runs out).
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
  bool AskYesNo(std::wstring_view text) override {
    ShowMessage(text, platform::MessageIcon::Question);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  std::vector<std::wstring> messages;
  std::vector<platform::MessageIcon> icons;
  std::vector<bool> answers;  // true: Yes
  // Told of every box as it shows, for tests that keep one list of events.
  std::function<void(std::wstring_view, platform::MessageIcon)> on_show;
};

}  // namespace quillon::test
