/*
 * Runs DecideReportOutcome over a table of send results and compares the sent flag, the icon and
 * the message of each outcome. The rows cover both values of the success and size flags, with and
 * without a final response.
 */
#include "app/report_outcome.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using platform::MessageIcon;

TEST(ReportOutcomeTest, OutcomeTable) {
  const std::wstring folder = L"C:\\Program Files\\Vaultline\\";
  // The folder already ends in a backslash, so the package name follows it directly in the
  // location line.
  const std::wstring size_text =
      L"Diagnostic report could not be sent because of the size of the attachment.\r\n"
      L"Please attach the report to the support ticket via the Help Desk system.\r\n\r\n"
      L"Report Location: C:\\Program Files\\Vaultline\\SupportPack.zip";
  struct Case {
    bool success;
    const wchar_t* final_response;
    bool too_large;
    bool sent;
    MessageIcon icon;
    std::wstring message;
  };
  // A final response that is not empty wins over the size text: with success and too_large both
  // true, "554 refused" gives Stop and that reply, while an empty response gives Information and
  // the size text. The sent flag follows success in each row, even where the reply is a refusal.
  const Case cases[] = {
      {true, L"", true, true, MessageIcon::Information, size_text},
      {true, L"", false, true, MessageIcon::Information, L"Diagnostics Report sent successfully."},
      {true, L"554 refused", false, true, MessageIcon::Stop, L"554 refused"},
      {true, L"554 refused", true, true, MessageIcon::Stop, L"554 refused"},
      {false, L"", false, false, MessageIcon::Stop, L"Error(s) Encountered.\r\n"},
      {false, L"", true, false, MessageIcon::Stop, L"Error(s) Encountered.\r\n"},
      {false, L"SMTP:Connection refused", true, false, MessageIcon::Stop,
       L"SMTP:Connection refused"},
  };
  for (const auto& c : cases) {
    // The checks do not stop the loop, so the trace names the inputs of the row that failed.
    SCOPED_TRACE(testing::Message()
                 << c.success << " '" << c.final_response << "' " << c.too_large);
    const ReportOutcome outcome =
        DecideReportOutcome(c.success, c.final_response, c.too_large, folder);
    EXPECT_EQ(outcome.report_sent, c.sent);
    EXPECT_EQ(outcome.icon, c.icon);
    EXPECT_EQ(outcome.message, c.message);
  }
}

}  // namespace
}  // namespace quillon
