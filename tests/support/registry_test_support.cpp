/*
 * Reads registry fixtures as bytes and fills the date and time marks of an expected report for a
 * given moment.
 */
#include "tests/support/registry_test_support.h"

#include "platform/calendar.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace quillon::test {
namespace {

// Only the first occurrence changes; text without the mark stays as it is.
void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

std::string RegistryFixture(const std::string& name) {
  const std::wstring folder = std::wstring(QR_FIXTURES_DIR) + L"\\registry\\";
  return ReadAll(NativeFromSystem(folder + platform::FromAnsi(name)));
}

std::string ExpectedRegInfo(const std::string& name, const DateTime& when) {
  std::string text = RegistryFixture(name);
  // The platform layer formats both values, so the expected text follows whatever format it gives.
  ReplaceOnce(text, "{date}", platform::ToAnsi(platform::ShortDateText(when)));
  ReplaceOnce(text, "{time}", platform::ToAnsi(platform::LongTimeText(when)));
  return text;
}

}  // namespace quillon::test
