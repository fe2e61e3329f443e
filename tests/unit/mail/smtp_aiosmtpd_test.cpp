// SendEmail against a real SMTP server (aiosmtpd on 127.0.0.1, the relay of
// tests/relay) whose received messages are parsed with Python's email
// package: copies, attachments of edge sizes, 10 MiB, and a read that fails
// in the middle of the message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "tests/support/failing_file.h"
#include "tests/support/posix/relay_process.h"
#include "tests/support/sample_mail.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using test::FailingOpener;

// Sends mails with SMTPEMail to a relay running as its own process and checks the files it leaves:
// a summary with lines for envelope addresses, headers and parts, and a file per decoded part.
// Send() covers a mail that goes through; the failing read is set up by hand, because it has to
// swap the attachment opener in MailServices. In both cases the relay is stopped before its output
// is looked at.
std::vector<std::string> Lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// GoogleTest makes a new fixture object for each test, so each starts with its own folder and its
// first message is message-1.
class RealRelayTest : public ::testing::Test {
 protected:
  // Sends one mail with the given attachments (name, bytes) and returns the
  // received message's summary lines.
  std::vector<std::string> Send(bool authenticate,
                                const std::vector<std::pair<std::wstring, std::string>>& files,
                                const std::vector<std::wstring>& cc, const std::wstring& body) {
    out_ = dir_.native() / "received";
    std::vector<std::string> args = {"--out", out_.string()};
    if (authenticate) args.insert(args.end(), {"--user", "kvs", "--password", "plenvoke"});
    // Started before the mail is filled in, which needs the port of the running relay.
    test::RelayProcess relay("aiosmtpd_relay.py", args);
    const auto winsock = net::CreateTcpClient();
    SMTPEMail mail(winsock);
    test::FillSampleMail(mail, relay.port());
    mail.Authentication(authenticate);
    mail.EmailMessage(body);
    mail.EmailSubject(L":DIAG:CLIENT:00012345:ID:ADE-328887");
    for (const auto& entry : cc) mail.AddCC(entry);
    for (const auto& [name, bytes] : files) mail.AddAttachment(dir_.write(name, bytes));
    mail.SendEmail();
    relay.Stop();
    // EXPECT, not ASSERT: a fatal check returns without a value and does not compile in a function
    // that returns one. Callers therefore check for empty lines, which is what Lines() gives for a
    // missing file.
    EXPECT_TRUE(mail.success());
    EXPECT_EQ(mail.FinalResponse(), L"");
    return Lines(out_ / "message-1.txt");
  }
  // Part 0 is the body, so files[k] arrives as part k + 1. Call it after Send(), which sets out_.
  std::string Part(int k) {
    return test::ReadAll(out_ / ("message-1-part-" + std::to_string(k) + ".bin"));
  }

  test::TempDir dir_;
  std::filesystem::path out_;
};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(RealRelayTest, AuthenticatedSendWithCcAndAttachmentsOfEdgeSizes) {
  // 0, 1 and 2 bytes differ in their Base64 padding; 57 fill a line of 76 characters and 58 run
  // into a second.
  const std::vector<std::pair<std::wstring, std::string>> files = {
      {L"empty.bin", ""},
      {L"one.bin", test::SampleBytes(1)},
      {L"two.bin", test::SampleBytes(2)},
      {L"line.bin", test::SampleBytes(57)},
      {L"line-and-one.bin", test::SampleBytes(58)},
  };
  const auto lines = Send(true, files, {L"first@cc.example", L"second@cc.example"},
                          L"Hello KVS, \r\n\r\nTotal = 5. \"quoted\"\r\n.leading dot");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "mail_from support@vendor.example");
  EXPECT_EQ(lines[1], "rcpt_to desk@vendor.example");
  // Copies have to be in the envelope as well as in the CC header, since SMTP delivers by RCPT TO.
  EXPECT_EQ(lines[2], "rcpt_to first@cc.example");
  EXPECT_EQ(lines[3], "rcpt_to second@cc.example");
  EXPECT_TRUE(Has(lines, "header MIME-Version: 1.0"));
  EXPECT_TRUE(Has(lines, "header From: support@vendor.example"));
  EXPECT_TRUE(Has(lines, "header To: desk@vendor.example"));
  EXPECT_TRUE(Has(lines, "header CC: first@cc.example, second@cc.example"));
  EXPECT_TRUE(Has(lines, "header Subject: :DIAG:CLIENT:00012345:ID:ADE-328887"));
  EXPECT_TRUE(
      Has(lines, "part 0 text/plain filename= description=:DIAG:CLIENT:00012345:ID:ADE-328887"));
  // The line break at the end is the one added to a body with text; quotes, equals sign and
  // leading dot come back as written.
  EXPECT_EQ(Part(0), "Hello KVS, \r\n\r\nTotal = 5. \"quoted\"\r\n.leading dot\r\n");
  for (std::size_t k = 0; k < files.size(); ++k) {
    // Narrows character by character, which is right for ASCII names such as these.
    const std::string name(files[k].first.begin(), files[k].first.end());
    EXPECT_TRUE(Has(lines, "part " + std::to_string(k + 1) + " application/octet-stream filename=" +
                               name + " description=" + name))
        << name;
    EXPECT_EQ(Part(static_cast<int>(k + 1)), files[k].second) << name;
  }
}

TEST_F(RealRelayTest, ReadFailingInDataLeavesNoMessageAtTheRelay) {
  out_ = dir_.native() / "received";
  test::RelayProcess relay("aiosmtpd_relay.py",
                           {"--out", out_.string(), "--user", "kvs", "--password", "plenvoke"});
  const auto winsock = net::CreateTcpClient();
  MailServices services = MailServices::System();
  // Just the opener is replaced; the other services stay those of the system. The path added below
  // therefore needs no file on disk.
  services.open_attachment = FailingOpener(L"SupportPack.zip", 10 * 1024 * 1024, 6 * 1024 * 1024);
  SMTPEMail mail(winsock, services);
  test::FillSampleMail(mail, relay.port());
  mail.Authentication(true);
  mail.AddAttachment(L"C:\\Program Files\\Quillon\\SupportPack.zip");
  mail.SendEmail();
  relay.Stop();
  EXPECT_FALSE(mail.success());
  EXPECT_EQ(mail.FinalResponse(), L"SMTP:Input/output error");
  // The connection is closed without an end of data, so the relay has no complete message to
  // accept.
  EXPECT_EQ(winsock.client->State(), net::TcpState::Closed);
  EXPECT_FALSE(std::filesystem::exists(out_ / "message-1.eml")) << "the relay accepted a message";
}

TEST_F(RealRelayTest, PlainSendOfTenMebibytes) {
  const std::string big = test::SampleBytes(10 * 1024 * 1024);
  const auto lines = Send(false, {{L"SupportPack.zip", big}}, {}, L"Attached.");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(
      Has(lines,
          "part 1 application/octet-stream filename=SupportPack.zip description=SupportPack.zip"));
  // Compared as a bool to keep 10 MiB of binary out of the test report.
  EXPECT_TRUE(Part(1) == big) << "the attachment arrived altered";
}

}  // namespace
}  // namespace quillon
