/*
 * Pins the exact text of the report mail's body and subject and the choice of its attachments.
 * Each function is called directly with literal inputs, and file presence comes from a lambda, so
 * the paths need not exist on the machine.
 */
#include "app/report_mail_message.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quillon {
namespace {

TEST(ReportMailMessageTest, BodyHasTheExtraLineOnlyWhenThePackageIsTooLarge) {
  EXPECT_EQ(ReportMailBody(L"00012345", false),
            L"Hello KVS, \r\n\r\nAttached are the reports from client. Serial: 00012345");
  // One CRLF joins the extra line to the serial, and the body ends without a line break.
  EXPECT_EQ(ReportMailBody(L"00012345", true),
            L"Hello KVS, \r\n\r\nAttached are the reports from client. Serial: 00012345\r\n"
            L"Failed to attach Log(s). Attachment Size exceeded.");
}

TEST(ReportMailMessageTest, SubjectCarriesTheTicketAsTyped) {
  EXPECT_EQ(ReportMailSubject(L"00012345", L"ADE-328887"), L":DIAG:CLIENT:00012345:ID:ADE-328887");
  EXPECT_EQ(ReportMailSubject(L"00012345", L""), L":DIAG:CLIENT:00012345");
  // Only an empty ticket drops the :ID: part. Three blanks count as a ticket and go into the
  // subject untrimmed.
  EXPECT_EQ(ReportMailSubject(L"00000000", L"   "), L":DIAG:CLIENT:00000000:ID:   ");
}

TEST(ReportMailMessageTest, AttachmentsArePackageOrExistingWorkFiles) {
  const std::wstring folder = L"C:\\Q\\";
  // SysInfo.txt is absent here, so the second case also shows that a missing work file is skipped.
  // The set sorts its paths, so the order expected below has to come from ReportAttachments.
  const std::set<std::wstring> present = {L"C:\\Q\\SysReport.txt", L"C:\\Q\\RegInfo.txt",
                                          L"C:\\Q\\Schedule.ini",  L"C:\\Q\\SupportPack.zip",
                                          L"C:\\Q\\diag.log",      L"C:\\Q\\manifest.json",
                                          L"C:\\Q\\Summary.txt"};
  auto exists = [&](const std::wstring& path) { return present.count(path) != 0; };
  EXPECT_EQ(ReportAttachments(folder, true, exists),
            std::vector<std::wstring>{L"C:\\Q\\SupportPack.zip"});
  // The package exists on this path too, yet it must not appear among the work files.
  EXPECT_EQ(ReportAttachments(folder, false, exists),
            (std::vector<std::wstring>{L"C:\\Q\\SysReport.txt", L"C:\\Q\\RegInfo.txt",
                                       L"C:\\Q\\Schedule.ini", L"C:\\Q\\manifest.json",
                                       L"C:\\Q\\Summary.txt", L"C:\\Q\\diag.log"}));
  EXPECT_TRUE(ReportAttachments(folder, false, [](const std::wstring&) { return false; }).empty());
}

}  // namespace
}  // namespace quillon
