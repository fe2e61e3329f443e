// SChannel's path after the handshake as Windows 11 takes it: TLS 1.3's
// session tickets and key update come from DecryptMessage as
// SEC_I_RENEGOTIATE, and the session must hand what followed them to
// InitializeSecurityContextW as the token. Wine's SChannel never does this,
// so tests/support/win32/windows11_post_handshake.h answers as Windows 11
// does over Wine's real one, against the relays of
// tests/relay/tls_wire_relay.py --stand-ins that run_win_tls.sh starts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mail/relay_tls.h"
#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "tests/support/sample_mail.h"
#include "tests/support/tls_wire_cases.h"
#include "tests/support/win32/tls_relay_environment.h"
#include "tests/support/win32/windows11_post_handshake.h"

namespace quillon {
namespace {

using test::PostHandshakeMessage;

// Every call after a message passed what the documentation asks for: the
// bytes after the message as the token, and an empty buffer for SChannel
// to say what it did not read.
void ExpectDocumentedCalls(const std::vector<test::PostHandshakeCall>& calls) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i));
    EXPECT_TRUE(calls[i].has_input);
    EXPECT_EQ(calls[i].input_types, (std::vector<ULONG>{SECBUFFER_TOKEN, SECBUFFER_EMPTY}));
    EXPECT_TRUE(calls[i].token == calls[i].extra)
        << calls[i].token.size() << " bytes given, " << calls[i].extra.size() << " after it";
  }
}

std::vector<PostHandshakeMessage> Messages(const std::vector<test::PostHandshakeCall>& calls) {
  std::vector<PostHandshakeMessage> messages;
  for (const auto& call : calls) messages.push_back(call.message);
  return messages;
}

// Two tickets after the handshake, the key update 1 MiB and two more
// tickets 2 MiB into a 3 MiB message, by RelayTls=required with AUTH LOGIN:
// the mail arrives whole and the key update's answer went out, once.
TEST(WinPostHandshakeTest, TicketsAndKeyUpdateAsWindows11) {
  const test::TlsWireCase c{"stand_in_tickets_and_key_update",
                            {},
                            3 * 1024 * 1024 + 3,
                            true,
                            std::string("client_hellos 1\nclient_key_updates 1\n") +
                                test::kStartTlsAuthDialogue + "peer_close close_notify\n",
                            false,
                            RelayTls::Required,
                            true};
  const int port = test::RelayPort(c.name);
  const std::filesystem::path out = test::RelayFolder(c.name);
  ASSERT_FALSE(port == 0 || out.empty());
  test::Windows11PostHandshake windows11;
  test::RunTlsWireCase(c, port, out);
  using enum PostHandshakeMessage;
  EXPECT_EQ(Messages(windows11.calls()),
            (std::vector<PostHandshakeMessage>{Ticket, Ticket, KeyUpdate, Ticket, Ticket}));
  ExpectDocumentedCalls(windows11.calls());
}

// SChannel refuses the first ticket (a real failure status): the send by
// RelayTls=required ends there with the reason, and nothing more reaches
// the relay: no AUTH, no mail.
TEST(WinPostHandshakeTest, RefusedTicketEndsRequiredSend) {
  const char* const name = "stand_in_ticket_refused";
  const int port = test::RelayPort(name);
  const std::filesystem::path out = test::RelayFolder(name);
  ASSERT_FALSE(port == 0 || out.empty());
  test::Windows11PostHandshake windows11;
  windows11.FailNextWith(SEC_E_ILLEGAL_MESSAGE);

  const auto winsock = net::CreateTcpClient();
  ASSERT_NE(winsock.client, nullptr) << winsock.error;
  SMTPEMail mail(winsock);
  test::FillSampleMail(mail, port);
  mail.EmailTls(RelayTls::Required);
  mail.Authentication(true);
  mail.SendEmail();
  EXPECT_FALSE(mail.success());
  const std::wstring reason = mail.FinalResponse();
  EXPECT_EQ(reason.rfind(L"SMTP:the TLS exchange with the server failed (", 0), 0u)
      << testing::PrintToString(reason);
  EXPECT_NE(reason.find(L"0x80090326"), std::wstring::npos) << testing::PrintToString(reason);
  ASSERT_FALSE(windows11.calls().empty());
  EXPECT_EQ(windows11.calls().front().message, PostHandshakeMessage::Ticket);
  ExpectDocumentedCalls({windows11.calls().front()});

  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(out / "log.txt") && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string log = test::WireLog(test::ReadText(out / "log.txt"));
  // The ticket may be read before or after our EHLO inside TLS has gone.
  const bool stopped = log.find("commands EHLO STARTTLS\n") != std::string::npos ||
                       log.find("commands EHLO STARTTLS EHLO\n") != std::string::npos;
  EXPECT_TRUE(stopped) << log;
}

}  // namespace
}  // namespace quillon
