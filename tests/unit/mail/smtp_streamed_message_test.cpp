// A message streamed to the scripted relay over real sockets on 127.0.0.1,
// in the clear and inside TLS: the relay reads the message built whole,
// byte for byte, and a read that fails in the middle ends the send without
// the end of data.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mail/mime_builder.h"
#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "tests/support/failing_file.h"
#include "tests/support/fake_clock.h"
#include "tests/support/posix/scripted_relay.h"
#include "tests/support/reference_mime.h"
#include "tests/support/sample_mail.h"
#include "tests/support/sample_transcript.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using namespace test::transcript;
using test::FailingOpener;

struct StreamedSend {
  std::string transcript;
  std::string reference_data;  // the DATA of the message built whole, with its end
  bool success;
  std::wstring final_response;
};

// One send with attachments to the scripted relay, which accepts; with
// implicit TLS the relay's transcript is what it read inside TLS.
StreamedSend SendWithAttachments(const std::vector<std::pair<std::wstring, std::string>>& files,
                                 AttachmentOpener open, RelayTls mode = RelayTls::Auto) {
  test::TempDir dir;
  test::ScriptedRelay relay(kHelo + kAccept, mode == RelayTls::Implicit);
  test::FakeClock clock;
  test::WarpLoop loop(clock, 100ms);
  const auto winsock = net::CreateTcpClient();
  SMTPEMail mail(winsock, MailServices{&loop, &clock, [] { return std::wstring(L"+0000"); },
                                       nullptr, std::move(open)});
  test::FillSampleMail(mail, relay.port());
  mail.EmailTls(mode);
  for (const auto& [name, bytes] : files) mail.AddAttachment(dir.write(name, bytes));
  const DateTime sent_at = clock.Local();  // the message's date and boundary
  mail.SendEmail();
  EXPECT_EQ(winsock.client->State(), net::TcpState::Closed);
  std::int32_t count = 0;
  const std::string message =
      test::ReferenceMimeMessage(mail.Fields(), MakeBoundary(count, sent_at), sent_at, L"+0000");
  return {relay.Transcript(), test::ReferenceSmtpData(message), mail.success(),
          mail.FinalResponse()};
}

TEST(StreamedMessageTest, TranscriptHoldsTheMessageBuiltWholeByteForByte) {
  const auto sent =
      SendWithAttachments({{L"SysInfo.txt", "Host Name: PC\r\n.dot\r\n"},
                           {L"empty.ini", ""},
                           {L"SupportPack.zip", test::SampleBytes(3 * 1024 * 1024 + 77)}},
                          nullptr);
  EXPECT_TRUE(sent.success);
  EXPECT_EQ(sent.final_response, L"");
  EXPECT_TRUE(sent.transcript == HELO + MAIL + RCPT + DATA + sent.reference_data + QUIT)
      << "the relay received other bytes than the message built whole";
}

TEST(StreamedMessageTest, UnderTlsTheRelayReadsTheSameBytes) {
  // Encrypted a piece at a time as the socket drains: inside TLS the relay
  // reads the message built whole, byte for byte.
  const auto sent = SendWithAttachments(
      {{L"SupportPack.zip", test::SampleBytes(3 * 1024 * 1024 + 77)}, {L"SysInfo.txt", ".dot\r\n"}},
      nullptr, RelayTls::Implicit);
  EXPECT_TRUE(sent.success);
  EXPECT_EQ(sent.final_response, L"");
  EXPECT_TRUE(sent.transcript == HELO + MAIL + RCPT + DATA + sent.reference_data + QUIT)
      << "the relay received other bytes than the message built whole";
}

TEST(StreamedMessageTest, ReadFailingInDataClosesWithoutTheEndOfData) {
  const auto sent =
      SendWithAttachments({{L"SysInfo.txt", "abc"}, {L"SupportPack.zip", test::SampleBytes(10)}},
                          FailingOpener(L"SupportPack.zip", 8 * 1024 * 1024, 2 * 1024 * 1024));
  EXPECT_FALSE(sent.success);
  EXPECT_EQ(sent.final_response, L"SMTP:Input/output error");
  const std::string before_data = HELO + MAIL + RCPT + DATA;
  ASSERT_GT(sent.transcript.size(), before_data.size() + 2 * 1024 * 1024);
  EXPECT_EQ(sent.transcript.substr(0, before_data.size()), before_data);
  EXPECT_EQ(sent.transcript.find("\r\n.\r\n"), std::string::npos) << "end of data sent";
  EXPECT_EQ(sent.transcript.find("QUIT"), std::string::npos);
}

}  // namespace
}  // namespace quillon
