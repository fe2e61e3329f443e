#pragma once
// Cases of the TLS session against a real TLS peer: the aiosmtpd relay of
// tests/relay, with implicit TLS or STARTTLS, presenting certificates from
// a test root made at test time (tests/relay/make_test_pki.sh). The host
// runs them with OpenSSL, the Windows build under Wine with SChannel; each
// side starts or finds the relays its own way and calls RunTlsCase.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "net/tls_session.h"
#include "tests/support/test_connection.h"

namespace quillon::test {

// One listener: how it speaks and which certificate it shows. name is also
// the key of its port (QR_TLS_PORT_<NAME> for the Windows run).
struct TlsRelay {
  const char* name;
  const char* mode;              // "implicit", "starttls" or "none"
  const char* cert;              // a certificate of make_test_pki.sh, without ".pem"
  const char* max_version = "";  // "1.1": the relay knows nothing newer
};

inline constexpr TlsRelay kImplicitGood{"implicit_good", "implicit", "good"};
inline constexpr TlsRelay kImplicitOtherName{"implicit_other_name", "implicit", "other-name"};
inline constexpr TlsRelay kImplicitUntrusted{"implicit_untrusted", "implicit", "untrusted"};
inline constexpr TlsRelay kImplicitExpired{"implicit_expired", "implicit", "expired"};
inline constexpr TlsRelay kStartTlsGood{"starttls_good", "starttls", "good"};
inline constexpr TlsRelay kImplicitOld{"implicit_old", "implicit", "good", "1.1"};
inline constexpr TlsRelay kPlain{"plain", "none", "good"};

struct TlsCase {
  const char* name;
  TlsRelay relay;
  const wchar_t* host;
  net::TlsVerification verification;
  net::TlsFailureKind expected;  // None: the session is established
  // After the handshake: a whole mail of this many body bytes through the
  // session, to the relay's 250 (0: greeting and QUIT only).
  std::size_t message_bytes = 0;
  // Ciphertext handed over one byte per call: every record arrives split.
  bool byte_by_byte = false;
  // The peer may refuse by closing the connection before the session has
  // seen anything to fail on (the owner of the session reports that).
  bool peer_may_hang_up = false;
};

inline void PrintTo(const TlsCase& c, std::ostream* out) { *out << c.name; }

inline std::vector<TlsCase> TlsSessionCases() {
  using net::TlsFailureKind;
  using net::TlsVerification;
  constexpr auto kVerified = TlsVerification::Full;
  constexpr auto kUnverified = TlsVerification::None;
  return {
      {"ImplicitVerifiedByAddress", kImplicitGood, L"127.0.0.1", kVerified, TlsFailureKind::None,
       3 * 1024 * 1024},
      {"ImplicitVerifiedByName", kImplicitGood, L"localhost", kVerified, TlsFailureKind::None},
      {"StartTlsVerified", kStartTlsGood, L"127.0.0.1", kVerified, TlsFailureKind::None, 100000},
      {"SplitRecords", kImplicitGood, L"127.0.0.1", kVerified, TlsFailureKind::None, 40000, true},
      {"OtherNameRefused", kImplicitOtherName, L"127.0.0.1", kVerified,
       TlsFailureKind::NameMismatch},
      {"OtherNameRefusedByName", kImplicitOtherName, L"localhost", kVerified,
       TlsFailureKind::NameMismatch},
      {"UntrustedRootRefused", kImplicitUntrusted, L"127.0.0.1", kVerified,
       TlsFailureKind::Untrusted},
      {"ExpiredRefused", kImplicitExpired, L"127.0.0.1", kVerified, TlsFailureKind::Expired},
      // Opportunistic: encrypted whatever the certificate says.
      {"OtherNameTakenUnverified", kImplicitOtherName, L"127.0.0.1", kUnverified,
       TlsFailureKind::None},
      {"UntrustedTakenUnverified", kImplicitUntrusted, L"127.0.0.1", kUnverified,
       TlsFailureKind::None, 1000},
      {"ExpiredTakenUnverified", kImplicitExpired, L"127.0.0.1", kUnverified, TlsFailureKind::None},
      // TLS 1.0 and 1.1 are refused even when nothing is verified. OpenSSL
      // offers nothing older than 1.2 and the relay hangs up; Wine's
      // SChannel offers 1.1 and the session refuses what it got.
      {"OldProtocolRefused", kImplicitOld, L"127.0.0.1", kUnverified, TlsFailureKind::Protocol, 0,
       false, true},
      {"PlainServerIsAProtocolFailure", kPlain, L"127.0.0.1", kUnverified,
       TlsFailureKind::Protocol},
  };
}

// The client's side of one connection, by hand: a blocking socket, the
// session under test, and just enough SMTP to see data cross both ways.
class TlsClientDriver {
 public:
  TlsClientDriver(TestConnection& connection, net::TlsSession& session, bool byte_by_byte)
      : connection_(connection), session_(session), byte_by_byte_(byte_by_byte) {}

  void Flush() {
    const std::string out = session_.TakeOutput();
    if (!out.empty()) connection_.SendAll(out);
  }

  net::TlsProgress Handshake() {
    session_.Start();
    Flush();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (session_.Progress() == net::TlsProgress::Handshaking &&
           std::chrono::steady_clock::now() < give_up && !connection_.closed()) {
      Feed(connection_.ReceiveSome(std::chrono::milliseconds(200)));
    }
    return session_.Progress();
  }

  // One whole SMTP reply through the session ("" when none came).
  std::string ReadReply() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!IsWholeReply(plaintext_) && std::chrono::steady_clock::now() < give_up &&
           !connection_.closed() && session_.Progress() == net::TlsProgress::Established) {
      if (session_.PlaintextSize() == 0)
        Feed(connection_.ReceiveSome(std::chrono::milliseconds(200)));
      plaintext_ += session_.TakePlaintext();
    }
    return std::exchange(plaintext_, {});
  }

  // Reads until the peer closes the connection (at most 20 s).
  net::TlsProgress DrainUntilClosed() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!connection_.closed() && std::chrono::steady_clock::now() < give_up) {
      Feed(connection_.ReceiveSome(std::chrono::milliseconds(200)));
    }
    return session_.Progress();
  }

  void Write(std::string_view text) {
    session_.Send(text);
    Flush();
  }

  static bool IsWholeReply(const std::string& text) {
    if (text.size() < 6 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
    const std::size_t start = text.rfind("\r\n", text.size() - 3);
    const std::size_t line = start == std::string::npos ? 0 : start + 2;
    return text.size() - line >= 6 && text[line + 3] == ' ';
  }

 private:
  void Feed(const std::string& ciphertext) {
    if (byte_by_byte_) {
      for (char byte : ciphertext) session_.Receive(std::string_view(&byte, 1));
    } else if (!ciphertext.empty()) {
      session_.Receive(ciphertext);
    }
    Flush();
  }

  TestConnection& connection_;
  net::TlsSession& session_;
  bool byte_by_byte_;
  std::string plaintext_;
};

// A whole reply on the plain connection, before STARTTLS.
inline std::string ReadPlainReply(TestConnection& connection) {
  std::string text;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!TlsClientDriver::IsWholeReply(text) && std::chrono::steady_clock::now() < give_up &&
         !connection.closed()) {
    text += connection.ReceiveSome(std::chrono::milliseconds(200));
  }
  return text;
}

// A body of the given size: lines of printable text, none beginning with ".".
inline std::string MessageBody(std::size_t bytes) {
  std::string body;
  body.reserve(bytes + 80);
  std::size_t line = 0;
  while (body.size() < bytes) {
    body += "line " + std::to_string(line++) + " abcdefghijklmnopqrstuvwxyz0123456789\r\n";
  }
  return body;
}

inline void RunTlsCase(const TlsCase& c, int port) {
  using net::TlsFailureKind;
  using net::TlsProgress;
  TestConnection connection(port);
  ASSERT_TRUE(connection.ok()) << "no relay on port " << port;
  if (std::string_view(c.relay.mode) == "starttls") {
    ASSERT_EQ(ReadPlainReply(connection).substr(0, 4), "220 ");
    connection.SendAll("EHLO quillon.test\r\n");
    const std::string capabilities = ReadPlainReply(connection);
    ASSERT_NE(capabilities.find("250-STARTTLS"), std::string::npos) << capabilities;
    connection.SendAll("STARTTLS\r\n");
    ASSERT_EQ(ReadPlainReply(connection).substr(0, 4), "220 ");
  }

  const auto session = net::CreateTlsClientSession(c.host, c.verification);
  TlsClientDriver driver(connection, *session, c.byte_by_byte);
  const TlsProgress progress = driver.Handshake();
  if (c.expected != TlsFailureKind::None) {
    if (c.peer_may_hang_up && progress == TlsProgress::Handshaking && connection.closed()) return;
    ASSERT_EQ(progress, TlsProgress::Failed)
        << "protocol " << testing::PrintToString(session->Protocol());
    EXPECT_EQ(session->Failure().kind, c.expected)
        << testing::PrintToString(session->Failure().reason);
    if (c.expected != TlsFailureKind::Protocol) {
      // The certificate's problem in the library-independent words.
      EXPECT_EQ(session->Failure().reason, net::DescribeTlsFailure(c.expected, c.host, {}));
    } else {
      EXPECT_EQ(session->Failure().reason.rfind(L"the TLS exchange with the server failed", 0), 0u)
          << testing::PrintToString(session->Failure().reason);
    }
    // A failed session sends nothing more than its alert.
    session->Send("QUIT\r\n");
    const std::string after = session->TakeOutput();
    EXPECT_EQ(after.find("QUIT"), std::string::npos);
    return;
  }
  ASSERT_EQ(progress, TlsProgress::Established)
      << testing::PrintToString(session->Failure().reason);
  const std::wstring protocol = session->Protocol();
  std::printf("negotiated %ls\n", protocol.c_str());
  EXPECT_TRUE(protocol == L"TLSv1.2" || protocol == L"TLSv1.3") << testing::PrintToString(protocol);

  if (std::string_view(c.relay.mode) == "implicit") {
    EXPECT_EQ(driver.ReadReply().substr(0, 4), "220 ");
  }
  driver.Write("EHLO quillon.test\r\n");
  const std::string capabilities = driver.ReadReply();
  EXPECT_EQ(capabilities.substr(0, 4), "250-") << capabilities;
  // Inside TLS the relay no longer offers it (RFC 3207 section 4.2).
  EXPECT_EQ(capabilities.find("STARTTLS"), std::string::npos) << capabilities;
  if (c.message_bytes > 0) {
    driver.Write("MAIL FROM:<support@vendor.example>\r\n");
    EXPECT_EQ(driver.ReadReply().substr(0, 4), "250 ");
    driver.Write("RCPT TO:<desk@vendor.example>\r\n");
    EXPECT_EQ(driver.ReadReply().substr(0, 4), "250 ");
    driver.Write("DATA\r\n");
    EXPECT_EQ(driver.ReadReply().substr(0, 4), "354 ");
    driver.Write("Subject: TLS session test\r\n\r\n");
    // In pieces of odd sizes, as a streaming sender hands them over.
    const std::string body = MessageBody(c.message_bytes);
    for (std::size_t at = 0; at < body.size(); at += 70001) {
      driver.Write(std::string_view(body).substr(at, 70001));
    }
    driver.Write(".\r\n");
    EXPECT_EQ(driver.ReadReply().substr(0, 4), "250 ");
  }
  driver.Write("QUIT\r\n");
  EXPECT_EQ(driver.ReadReply().substr(0, 4), "221 ");
  // The relay ends the session after 221 with its close_notify: an orderly
  // end, answered with ours, not a failure.
  EXPECT_EQ(driver.DrainUntilClosed(), TlsProgress::Closed)
      << testing::PrintToString(session->Failure().reason);
  session->Shutdown();
  driver.Flush();
  EXPECT_EQ(session->Send("after the end"), session->Progress());
  EXPECT_EQ(session->TakeOutput(), "");
}

}  // namespace quillon::test
