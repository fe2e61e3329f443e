#pragma once
// What the registry tests on both builds share: a dialogs
// stand-in that records the boxes, and the fixtures of tests/fixtures/registry.
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "tests/support/fake_clock.h"
#include "platform/date_time.h"

namespace quillon::test {

class RecordingDialogs final : public platform::Dialogs {
 public:
  void ShowMessage(std::wstring_view text, platform::MessageIcon icon) override {
    messages.emplace_back(text);
    icons.push_back(icon);
  }
  std::vector<std::wstring> messages;
  std::vector<platform::MessageIcon> icons;
};

// The bytes of tests/fixtures/registry/<name>.
std::string RegistryFixture(const std::string& name);
// An expected RegInfo.txt with its "{date}" and "{time}" filled in for when.
std::string ExpectedRegInfo(const std::string& name, const DateTime& when);

}  // namespace quillon::test
