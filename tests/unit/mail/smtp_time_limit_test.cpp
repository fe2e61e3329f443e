// Sends that end without the relay's help, over real sockets on 127.0.0.1
// and a fake clock: the time limit (a silent relay, a relay that falls
// silent, a TLS handshake left unanswered) and socket errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "tests/support/fake_clock.h"
#include "tests/support/posix/scripted_relay.h"
#include "tests/support/sample_mail.h"
#include "tests/support/sample_transcript.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using namespace test::transcript;

// A send that ends without the relay's help: fake time, real sockets.
struct SilentOutcome {
  std::chrono::steady_clock::duration elapsed;
  std::string transcript;
  bool success;
  std::wstring final_response;
};

// step: how far the fake clock moves on each wait.
SilentOutcome SendToScript(std::chrono::milliseconds step, RelayTls mode,
                           const std::string& script) {
  test::ScriptedRelay relay(script);
  test::FakeClock clock;
  test::WarpLoop loop(clock, step);
  const auto winsock = net::CreateTcpClient();
  SMTPEMail mail(winsock, MailServices{&loop, &clock, [] { return std::wstring(L"+0000"); }});
  test::FillSampleMail(mail, relay.port());
  mail.EmailTls(mode);
  const auto start = clock.Monotonic();
  mail.SendEmail();
  const auto elapsed = clock.Monotonic() - start;
  EXPECT_EQ(winsock.client->State(), net::TcpState::Closed);
  return {elapsed, relay.Transcript(), mail.success(), mail.FinalResponse()};
}

TEST(SendTimeLimitTest, SilentRelayEndsTheWaitBetween60And61Seconds) {
  const auto outcome = SendToScript(5s, RelayTls::Auto, "");
  // The fake wall clock starts 0.25 s into its second: whole seconds differ
  // by more than 60 after 60.75 s.
  EXPECT_EQ(outcome.elapsed, 60750ms);
  EXPECT_EQ(outcome.transcript, "");
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.final_response, L"");
}

TEST(SendTimeLimitTest, LimitCountsFromTheLastProgress) {
  // The greeting comes after some (fake) seconds; the relay then falls
  // silent. The limit runs from the HELO, not from the connection request.
  const auto outcome = SendToScript(5s, RelayTls::Auto, R"(
      pause 150
      send 220 relay\r\n
  )");
  EXPECT_GT(outcome.elapsed, 65s);
  EXPECT_EQ(outcome.transcript, HELO);
  EXPECT_FALSE(outcome.success);
}

TEST(SendTimeLimitTest, LimitCoversTheTlsHandshake) {
  // STARTTLS accepted, then the relay never answers the ClientHello: the
  // handshake's bytes are no progress, and the limit ends the send.
  const auto outcome = SendToScript(2s, RelayTls::Required, R"(
      send 220 relay\r\n
      recv EHLO
      send 250-relay\r\n250 STARTTLS\r\n
      recv STARTTLS
      send 220 go ahead\r\n
      read
      pause 1500
  )");
  // Counted from the go-ahead, which came a few (fake) seconds in.
  EXPECT_GE(outcome.elapsed, 61s);
  EXPECT_LT(outcome.elapsed, 90s);
  const std::string before_hello = "EHLO vendor.example\r\nSTARTTLS\r\n";
  ASSERT_GT(outcome.transcript.size(), before_hello.size());
  EXPECT_EQ(outcome.transcript.substr(0, before_hello.size()), before_hello);
  EXPECT_EQ(outcome.transcript[before_hello.size()], '\x16') << "no ClientHello";
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.final_response, L"");
}

// Under auto a handshake that gets no answer is given up after its own
// limit, and the send starts over in the clear; the time limit goes on
// from the go-ahead, so a silent second connection still ends the send
// 60 s after it, not 60 s after the new connection.
TEST(SendTimeLimitTest, UnansweredOpportunisticHandshakeStartsOverInTheClear) {
  const std::string stalled = R"(
      send 220 relay\r\n
      recv EHLO
      send 250-relay\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n
      recv STARTTLS
      send 220 go ahead\r\n
      read
      accept
  )";
  struct Case {
    const char* name;
    std::string second_connection;
    bool success;
    std::chrono::seconds at_least;
    std::chrono::seconds below;
  };
  const Case cases[] = {
      {"relay answers in the clear", kEhlo + kLogin + kAccept, true, 30s, 45s},
      {"relay silent in the clear too", "pause 3000", false, 60s, 70s},
  };
  for (const auto& c : cases) {
    test::ScriptedRelay relay(stalled + c.second_connection);
    test::FakeClock clock;
    test::WarpLoop loop(clock, 250ms);
    const auto winsock = net::CreateTcpClient();
    std::vector<std::wstring> notes;
    SMTPEMail mail(winsock,
                   MailServices{&loop, &clock, [] { return std::wstring(L"+0000"); }, nullptr,
                                nullptr, [&](const std::wstring& n) { notes.push_back(n); }});
    test::FillSampleMail(mail, relay.port());
    mail.Authentication(true);
    const auto start = clock.Monotonic();
    mail.SendEmail();
    const auto elapsed = clock.Monotonic() - start;
    const std::string sent = relay.Transcript();
    EXPECT_EQ(mail.success(), c.success) << c.name;
    EXPECT_GE(elapsed, c.at_least) << c.name;
    EXPECT_LT(elapsed, c.below) << c.name;
    EXPECT_EQ(notes, std::vector<std::wstring>{L"TLS could not be used, sending in the clear: the "
                                               L"relay did not answer the TLS handshake within 30 "
                                               L"seconds"})
        << c.name;
    const std::string next = "--- next connection ---\n";
    ASSERT_NE(sent.find(next), std::string::npos) << c.name << ": no second connection";
    const std::string after = sent.substr(sent.find(next) + next.size());
    if (c.success) {
      const std::string opening = EHLO + LOGIN + MAIL + RCPT + DATA;
      EXPECT_EQ(after.substr(0, opening.size()), opening) << c.name;
      EXPECT_TRUE(after.ends_with("\r\n.\r\n" + QUIT)) << c.name;
    } else {
      EXPECT_EQ(after, "") << c.name;
    }
  }
}

TEST(SocketErrorTest, ErrorsEndTheWaitAtOnceWithTheirDescription) {
  struct Case {
    const wchar_t* host;
    bool refused_port;
    std::wstring final_response_prefix;
  };
  int free_port = 0;
  {
    // A port nobody listens on: one the relay script just gave up.
    test::ScriptedRelay relay("close", false, {"--lifetime", "0"});
    free_port = relay.port();
  }
  const Case cases[] = {
      {L"127.0.0.1", true, L"SMTP:Connection refused"},
      {L"no-such-host.invalid", false, L"SMTP:"},
  };
  for (const auto& c : cases) {
    test::FakeClock clock;
    test::WarpLoop loop(clock, 5s);
    const auto winsock = net::CreateTcpClient();
    SMTPEMail mail(winsock, MailServices{&loop, &clock, [] { return std::wstring(L"+0000"); }});
    test::FillSampleMail(mail, free_port);
    mail.EmailHost(c.host);
    const auto start = clock.Monotonic();
    mail.SendEmail();
    EXPECT_LT(clock.Monotonic() - start, 20s) << c.host;
    EXPECT_FALSE(mail.success());
    EXPECT_EQ(mail.FinalResponse().rfind(c.final_response_prefix, 0), 0u) << c.host;
    EXPECT_GT(mail.FinalResponse().size(), 5u) << c.host;
  }
}

}  // namespace
}  // namespace quillon
