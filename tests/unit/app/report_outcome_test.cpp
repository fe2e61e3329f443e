#include "app/report_outcome.h"

#include <gtest/gtest.h>

#include <set>

#include "app/report_mail_message.h"

namespace quillon {
namespace {

using platform::MessageIcon;

TEST(ReportOutcomeTest, BodyHasTheExtraLineOnlyWhenThePackageIsTooLarge) {
  EXPECT_EQ(ReportMailBody(L"00012345", false),
            L"Hello KVS, \r\n\r\nAttached are the reports from client. Serial: 00012345");
  EXPECT_EQ(ReportMailBody(L"00012345", true),
            L"Hello KVS, \r\n\r\nAttached are the reports from client. Serial: 00012345\r\n"
            L"Failed to attach Log(s). Attachment Size exceeded.");
}

TEST(ReportOutcomeTest, SubjectCarriesTheTicketAsTyped) {
  EXPECT_EQ(ReportMailSubject(L"00012345", L"ADE-328887"), L":DIAG:CLIENT:00012345:ID:ADE-328887");
  EXPECT_EQ(ReportMailSubject(L"00012345", L""), L":DIAG:CLIENT:00012345");
  EXPECT_EQ(ReportMailSubject(L"00000000", L"   "), L":DIAG:CLIENT:00000000:ID:   ");
}

TEST(ReportOutcomeTest, AttachmentsArePackageOrExistingWorkFiles) {
  const std::wstring folder = L"C:\\Q\\";
  const std::set<std::wstring> present = {L"C:\\Q\\SysReport.txt", L"C:\\Q\\RegInfo.txt",
                                          L"C:\\Q\\Schedule.ini",  L"C:\\Q\\SupportPack.zip",
                                          L"C:\\Q\\diag.log",      L"C:\\Q\\manifest.json",
                                          L"C:\\Q\\Summary.txt"};
  auto exists = [&](const std::wstring& path) { return present.count(path) != 0; };
  EXPECT_EQ(ReportAttachments(folder, true, exists),
            std::vector<std::wstring>{L"C:\\Q\\SupportPack.zip"});
  EXPECT_EQ(ReportAttachments(folder, false, exists),
            (std::vector<std::wstring>{L"C:\\Q\\SysReport.txt", L"C:\\Q\\RegInfo.txt",
                                       L"C:\\Q\\Schedule.ini", L"C:\\Q\\manifest.json",
                                       L"C:\\Q\\Summary.txt", L"C:\\Q\\diag.log"}));
  EXPECT_TRUE(ReportAttachments(folder, false, [](const std::wstring&) { return false; }).empty());
}

TEST(ReportOutcomeTest, OutcomeTable) {
  const std::wstring folder = L"C:\\Program Files\\Vaultline\\";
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
