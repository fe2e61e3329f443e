// SendEmail against the scripted relay over real sockets on 127.0.0.1
// (tests/support/posix/scripted_relay.h): for every reply and failure a
// relay can produce, and each RelayTls mode where the relay offers STARTTLS
// or not, the client's exact transcript and the send's outcome.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "mail/mime_builder.h"
#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "tests/support/fake_clock.h"
#include "tests/support/posix/scripted_relay.h"
#include "tests/support/reference_mime.h"
#include "tests/support/sample_mail.h"
#include "tests/support/sample_transcript.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using namespace test::transcript;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Stand-ins in the transcripts: the message built whole with its end of
// data, where the relay took the client's next connection, and the
// client's TLS handshake bytes, whatever they are.
const std::string MESSAGE = "<message>\r\n\r\n.\r\n";
const std::string NEXT = "--- next connection ---\n";
const std::string TLS = "<tls>";

struct RelayCase {
  const char* name;
  bool authenticate;
  std::string script;  // the relay's side (tests/support/posix/scripted_relay.h)
  std::string transcript;
  bool success;
  std::wstring final_response;
  // Every case without a mode of its own runs in the default, auto: a relay
  // that does not offer STARTTLS hears today's conversation byte for byte.
  RelayTls mode = RelayTls::Auto;
};

std::ostream& operator<<(std::ostream& out, const RelayCase& c) { return out << c.name; }

// Greets and offers STARTTLS and AUTH LOGIN.
const std::string kOffer = R"(
    send 220 relay\r\n
    recv EHLO
    send 250-relay\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n
)";

const RelayCase kCases[] = {
    {"plain delivery", false, kHelo + kAccept, HELO + MAIL + RCPT + DATA + MESSAGE + QUIT, true,
     L""},
    {"greeting in two reads", false, R"(
        send 22
        pause 60
        send 0 relay\r\n
        recv HELO
        send 250 hello\r\n
     )" + kAccept,
     HELO + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L""},
    {"multi-line greeting in pieces", false, R"(
        send 220-relay.example\r\n
        pause 60
        send 220-more\r\n220 ready\r\n
        recv HELO
        send 250 hello\r\n
     )" + kAccept,
     HELO + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L""},
    {"authenticated, EHLO reply in several reads", true, R"(
        send 220 relay\r\n
        recv EHLO
        send 250-relay.example\r\n
        pause 60
        send 250-AUTH LOG
        pause 60
        send IN PLAIN\r\n250 HELP\r\n
     )" + kLogin + kAccept,
     EHLO + LOGIN + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L""},
    {"refused password (535)", true, kEhlo + kLoginPrompts + R"(
        send 535 5.7.8 bad credentials\r\n
     )",
     EHLO + LOGIN, false, L""},
    {"greeting 421", false, R"(
        send 421 4.3.2 busy\r\n
     )",
     "", false, L""},
    {"greeting 554", false, R"(
        send 554 no service\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     QUIT, false, L"554 no service\r\n"},
    {"sender refused 553", false, kHelo + R"(
        recv MAIL
        send 553 5.1.8 bad sender\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     HELO + MAIL + QUIT, false, L"553 5.1.8 bad sender\r\n"},
    {"authentication required 530", false, kHelo + R"(
        recv MAIL
        send 530 5.7.0 auth first\r\n
     )",
     HELO + MAIL, false, L"530 5.7.0 auth first\r\n"},
    {"recipient refused 554", false, kHelo + R"(
        recv MAIL
        send 250 ok\r\n
        recv RCPT
        send 554 5.7.1 relay denied\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     HELO + MAIL + RCPT + QUIT, false, L"554 5.7.1 relay denied\r\n"},
    {"message refused 554 after data", false, kHelo + kToEndOfData + R"(
        send 554 5.6.0 spam\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     HELO + MAIL + RCPT + DATA + MESSAGE + QUIT, false, L"554 5.6.0 spam\r\n"},
    {"relay shuts down 421 after data", false, kHelo + kToEndOfData + R"(
        send 421 4.4.2 timeout\r\n
     )",
     HELO + MAIL + RCPT + DATA + MESSAGE, false, L""},
    {"two replies in one read", false, R"(
        send 220 relay\r\n
        recv HELO
        send 250 hello\r\n250 extra\r\n
        recv MAIL
        pause 100
        send 554 stop\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     HELO + MAIL + QUIT, false, L"554 stop\r\n"},
    {"dropped connection", false, R"(
        send 220 relay\r\n
        recv HELO
        close
     )",
     HELO, false, L""},
    {"dropped after a partial reply", false, R"(
        send 220 relay\r\n
        recv HELO
        send 250 hel
        close
     )",
     HELO, false, L""},
    {"connection reset", false, R"(
        send 220 relay\r\n
        recv HELO
        reset
     )",
     HELO, false, L"SMTP:Connection reset by peer"},
    {"refusal kept when the relay then resets", false, kHelo + R"(
        recv MAIL
        send 250 ok\r\n
        recv RCPT
        send 554 5.7.1 relay denied\r\n
        recv QUIT
        reset
     )",
     HELO + MAIL + RCPT + QUIT, false, L"554 5.7.1 relay denied\r\n"},
    {"refusal kept when the relay then closes", false, R"(
        send 220 relay\r\n
        recv HELO
        send 553 5.1.8 bad sender\r\n
        recv QUIT
        close
     )",
     HELO + QUIT, false, L"553 5.1.8 bad sender\r\n"},
    {"reply without end of line, over-long", false, R"(
        fill 70000 x
     )",
     "", false, L""},
    {"off ignores an offered STARTTLS", true, kOffer + kLogin + kAccept,
     EHLO + LOGIN + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L"", RelayTls::Off},
    {"auto goes on in the clear after 454", true, kOffer + R"(
        recv STARTTLS
        send 454 4.7.0 TLS not available\r\n
     )" + kLogin + kAccept,
     EHLO + "STARTTLS\r\n" + LOGIN + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L""},
    {"required without STARTTLS quits before the account", true, R"(
        send 220 relay\r\n
        recv EHLO
        send 250-relay\r\n250 AUTH LOGIN\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     EHLO + QUIT, false, L"SMTP:the relay does not offer TLS (STARTTLS)", RelayTls::Required},
    {"data behind the STARTTLS go-ahead ends the send", true, kOffer + R"(
        recv STARTTLS
        send 220 go ahead\r\n\x16\x03\x03\x00\x02\x02\x28
     )",
     EHLO + "STARTTLS\r\n", false, L"SMTP:the relay sent data after its reply to STARTTLS"},
    {"go-ahead to STARTTLS and the hang-up in one read keep the reason", true, kOffer + R"(
        recv STARTTLS
        sendclose 220 go ahead\r\n
     )",
     EHLO + "STARTTLS\r\n", false,
     L"SMTP:the TLS exchange with the server failed (the server closed the connection during "
     L"the handshake)",
     RelayTls::Required},
    // auto must not deliver less than the clear: a broken STARTTLS starts
    // the send over on a new connection, exactly as RelayTls off sends it.
    {"auto starts over in the clear after STARTTLS is refused with 502", true, kOffer + R"(
        recv STARTTLS
        send 502 5.5.1 unknown command\r\n
        accept
     )" + kOffer + kLogin + kAccept,
     EHLO + "STARTTLS\r\n" + NEXT + EHLO + LOGIN + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L""},
    {"auto starts over in the clear after a failed handshake", true, kOffer + R"(
        recv STARTTLS
        send 220 go ahead\r\n
        read
        # A relay that knows only TLS 1.0 refuses the ClientHello (protocol_version).
        send \x15\x03\x01\x00\x02\x02\x46
        accept
     )" + kOffer + kLogin + kAccept,
     EHLO + "STARTTLS\r\n" + TLS + NEXT + EHLO + LOGIN + MAIL + RCPT + DATA + MESSAGE + QUIT, true,
     L""},
    // The go-ahead and a reset at once fail the handshake, also inside
    // StartTls itself; the second connection's relay greets late and
    // refuses any byte that comes before its greeting, as Exim does.
    {"auto after a go-ahead and a reset waits for the new greeting", true, kOffer + R"(
        recv STARTTLS
        send 220 go ahead\r\n
        reset
        accept
        pause 2000
        refuseearly 554 SMTP synchronization error\r\n
     )" + kOffer + kLogin + kAccept,
     EHLO + "STARTTLS\r\n" + NEXT + EHLO + LOGIN + MAIL + RCPT + DATA + MESSAGE + QUIT, true, L""},
    {"long reply line that ends", false, R"(
        # "220 ", 3,000 letters and the end of the line.
        send 220\x20
        fill 3000 y
        send \r\n
        recv HELO
        send 554 no\r\n
        recv QUIT
        send 221 bye\r\n
     )",
     HELO + QUIT, false, L"554 no\r\n"},
};

class ScriptedRelayTest : public ::testing::TestWithParam<RelayCase> {};

TEST_P(ScriptedRelayTest, ClientSendsExactlyTheTranscript) {
  const RelayCase& c = GetParam();
  test::ScriptedRelay relay(c.script);

  test::FakeClock clock;
  // Each wait moves the clock 0.1 s: far from the time limit while the relay talks.
  test::WarpLoop loop(clock, 100ms);
  const auto winsock = net::CreateTcpClient();
  SMTPEMail mail(winsock, MailServices{&loop, &clock, [] { return std::wstring(L"+0000"); }});
  test::FillSampleMail(mail, relay.port());
  mail.EmailHost(L" 127.0.0.1 ");  // blanks around the host do not matter
  mail.Authentication(c.authenticate);
  mail.EmailTls(c.mode);
  const auto start = clock.Monotonic();
  const DateTime sent_at = clock.Local();  // the message's date and boundary
  mail.SendEmail();
  EXPECT_LT(clock.Monotonic() - start, 60s) << "the send ran into the time limit";
  const std::string sent = relay.Transcript();

  // The message as it was built whole before it was streamed, for the same
  // boundary and date.
  std::int32_t count = 0;
  const std::string message =
      test::ReferenceMimeMessage(mail.Fields(), MakeBoundary(count, sent_at), sent_at, L"+0000");
  const std::string expected = Replace(c.transcript, "<message>", message);
  if (const auto hole = expected.find(TLS); hole == std::string::npos) {
    EXPECT_EQ(sent, expected);
  } else {
    // The handshake's bytes stand in for TLS: a record of their own, then
    // the rest exactly.
    const std::string before = expected.substr(0, hole);
    const std::string after = expected.substr(hole + TLS.size());
    ASSERT_GT(sent.size(), before.size() + after.size()) << sent;
    EXPECT_EQ(sent.substr(0, before.size()), before);
    EXPECT_EQ(sent[before.size()], '\x16');
    EXPECT_EQ(sent.substr(sent.size() - after.size()), after);
  }
  EXPECT_EQ(mail.success(), c.success);
  EXPECT_EQ(mail.FinalResponse(), c.final_response);
  EXPECT_EQ(winsock.client->State(), net::TcpState::Closed);
}

std::string CaseName(const ::testing::TestParamInfo<RelayCase>& param) {
  std::string name;
  for (const char* p = param.param.name; *p; ++p) {
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Relays, ScriptedRelayTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace quillon
