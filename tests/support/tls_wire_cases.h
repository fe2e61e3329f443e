#pragma once
// Cases of the TLS wire's edges: whole sends (SMTPEMail over the product's
// TCP client, verified TLS from the first byte or after STARTTLS) against
// the relay of tests/relay/tls_wire_relay.py, which can ask for a new
// handshake, send session tickets and key updates in the middle of the
// message, and tells how the client ended its stream. The host runs them
// with OpenSSL, the Windows build under Wine with SChannel; each side starts
// or finds the relay (one per case, one connection each).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "mail/relay_tls.h"
#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "tests/support/sample_mail.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_send_cases.h"
#include "util/base64.h"

namespace quillon::test {

struct TlsWireCase {
  // Also the key of the relay's port and folder on Windows
  // (QR_TLS_PORT_<NAME>, QR_TLS_OUT_<NAME>).
  const char* name;
  // The relay's arguments besides its certificate and folder.
  std::vector<std::string> relay_args;
  std::size_t attachment_bytes;
  bool delivered;
  // What the relay's log.txt must read (see tls_wire_relay.py).
  std::string log;
  // The relay asks for a renegotiation.
  bool renegotiates = false;
  RelayTls mode = RelayTls::Implicit;
  // AUTH LOGIN with the sample account (the relay offers it after STARTTLS).
  bool authenticate = false;
};

// Where the platform's TLS cannot renegotiate as a client (Wine 8's
// SChannel: after DecryptMessage has taken the request, InitializeSecurityContext
// makes no ClientHello and only asks for more input), the send ends at once
// with this reason instead of stalling until the time limit.
inline constexpr wchar_t kRenegotiationRefused[] =
    L"SMTP:the TLS exchange with the server failed (the server asked for a new handshake, which "
    L"could not be started";

inline void PrintTo(const TlsWireCase& c, std::ostream* out) { *out << c.name; }

inline std::vector<TlsWireCase> TlsWireCases() {
  return {
      // The relay asks for a new handshake 1 MiB into an 8 MiB message: the
      // client finishes it and the rest of the message follows.
      {"renegotiation_in_data",
       {"--renegotiate-after", "1048576"},
       8 * 1024 * 1024 + 7,
       true,
       "client_hellos 2\nclient_key_updates 0\ncommands HELO MAIL RCPT DATA QUIT\n"
       "peer_close close_notify\n",
       true},
      // After "221" the client ends TLS with close_notify before it closes.
      {"close_notify_after_quit",
       {},
       0,
       true,
       "client_hellos 1\nclient_key_updates 0\ncommands HELO MAIL RCPT DATA QUIT\n"
       "peer_close close_notify\n"},
      // The relay ends TLS first (no reply at all): the client answers.
      {"relay_close_notify_answered",
       {"--hang-up"},
       0,
       false,
       "client_hellos 1\nclient_key_updates 0\ncommands HELO\npeer_close close_notify\n"},
  };
}

inline constexpr char kStartTlsAuthDialogue[] =
    "commands EHLO STARTTLS EHLO AUTH (auth) (auth) MAIL RCPT DATA QUIT\n";

// TLS 1.3's messages after the handshake, where the TLS library takes them
// itself (the host's OpenSSL): two session tickets after the handshake, two
// more and a key update that asks for ours in the middle of a message of
// several megabytes; the client answers with its own key update, and not a
// byte of the message is lost.
inline std::vector<TlsWireCase> TlsPostHandshakeCases() {
  return {
      {"tls13_tickets_and_key_update",
       {"--tls13", "--tickets-after", "1048576", "--key-update-after", "2097152"},
       6 * 1024 * 1024 + 5,
       true,
       "client_hellos 1\nclient_key_updates 1\ncommands HELO MAIL RCPT DATA QUIT\n"
       "peer_close close_notify\n"},
      {"tls13_required_starttls",
       {"--tls13", "--starttls", "--key-update-after", "1048576", "--tickets-after", "2097152"},
       3 * 1024 * 1024 + 1,
       true,
       std::string("client_hellos 1\nclient_key_updates 1\n") + kStartTlsAuthDialogue +
           "peer_close close_notify\n",
       false,
       RelayTls::Required,
       true},
  };
}

// The relay's log without the message size (which the send case knows).
inline std::string WireLog(const std::string& log) {
  std::string kept;
  std::size_t at = 0;
  while (at < log.size()) {
    const std::size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end == std::string::npos ? end : end - at + 1);
    if (line.rfind("message_bytes ", 0) != 0) kept += line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return kept;
}

// The attachment as it came out of the message the relay received.
inline std::string ReceivedAttachment(const std::string& message) {
  const std::string head = "filename=\"SupportPack.zip\"\r\n\r\n";
  const std::size_t start = message.find(head);
  if (start == std::string::npos) return {};
  const std::size_t from = start + head.size();
  const std::size_t to = message.find("\r\n--", from);
  std::string text;
  for (const char ch : message.substr(from, to == std::string::npos ? to : to - from)) {
    if (ch != '\r' && ch != '\n') text += ch;
  }
  return Base64Decode(text);
}

// One send to the relay on port; out is its folder, where it writes
// log.txt when its one connection has ended. can_renegotiate: false where
// the platform's TLS cannot (see kRenegotiationRefused).
inline void RunTlsWireCase(const TlsWireCase& c, int port, const std::filesystem::path& out,
                           bool can_renegotiate = true) {
  TempDir dir;
  const auto winsock = net::CreateTcpClient();
  ASSERT_NE(winsock.client, nullptr) << winsock.error;
  SMTPEMail mail(winsock);
  FillSampleMail(mail, port);
  mail.EmailTls(c.mode);
  mail.Authentication(c.authenticate);
  const std::string attachment = SampleBytes(c.attachment_bytes);
  if (c.attachment_bytes > 0) mail.AddAttachment(dir.write(L"SupportPack.zip", attachment));
  const auto started = std::chrono::steady_clock::now();
  mail.SendEmail();
  EXPECT_EQ(winsock.client->State(), net::TcpState::Closed);
  if (c.renegotiates && !can_renegotiate) {
    EXPECT_FALSE(mail.success());
    EXPECT_EQ(mail.FinalResponse().rfind(kRenegotiationRefused, 0), 0u)
        << testing::PrintToString(mail.FinalResponse());
    // Not a stall: the relay did not have to give up on its side.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    return;
  }
  EXPECT_EQ(mail.success(), c.delivered) << testing::PrintToString(mail.FinalResponse());

  // The relay writes its log once the connection has ended on its side.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(out / "log.txt") && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(WireLog(ReadText(out / "log.txt")), c.log);
  if (c.attachment_bytes > 0) {
    EXPECT_TRUE(ReceivedAttachment(ReadText(out / "message.eml")) == attachment)
        << "the attachment arrived altered";
  }
}

}  // namespace quillon::test
