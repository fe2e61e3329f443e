#pragma once
// Cases of a whole send (SMTPEMail over the product's TCP client) by each
// RelayTls mode against real relays: the aiosmtpd relay of tests/relay with
// AUTH LOGIN (user kvs, password plenvoke), plain, with STARTTLS, refusing
// STARTTLS with 454 or 502, or with TLS from the first byte, showing certificates
// of the test root made at test time. The relay writes every command it
// understood, and whether it came inside TLS, to commands.txt, and what it
// accepted to message-1.*. The host runs the cases with OpenSSL, the Windows
// build under Wine with SChannel; each side starts or finds the relays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "mail/relay_tls.h"
#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "net/tls_session.h"
#include "tests/support/sample_mail.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tls_cases.h"

namespace quillon::test {

struct TlsSendCase {
  const char* name;
  TlsRelay relay;  // mode also "refuse" (STARTTLS offered, answered with 454) or "refuse502"
  RelayTls mode;
  // The commands the relay saw, each "VERB tls=yes|no", one per line.
  const char* commands;
  // Empty: the relay accepted the mail. Otherwise the start of
  // FinalResponse; for a certificate's fault the whole of it.
  const wchar_t* failure = L"";
  net::TlsFailureKind certificate_fault = net::TlsFailureKind::None;
  // An attachment of this many bytes, streamed through the link.
  std::size_t attachment_bytes = 0;
};

inline void PrintTo(const TlsSendCase& c, std::ostream* out) { *out << c.name; }

// The relays of the send cases; name is also the key of the port and folder
// on Windows, where one relay serves every case that names it, in turn.
inline constexpr TlsRelay kSendStartTls{"send_starttls", "starttls", "good"};
inline constexpr TlsRelay kSendStartTlsUntrusted{"send_starttls_untrusted", "starttls",
                                                 "untrusted"};
inline constexpr TlsRelay kSendStartTlsOtherName{"send_starttls_other_name", "starttls",
                                                 "other-name"};
inline constexpr TlsRelay kSendStartTlsExpired{"send_starttls_expired", "starttls", "expired"};
inline constexpr TlsRelay kSendStartTlsOld{"send_starttls_old", "starttls", "good", "1.0"};
inline constexpr TlsRelay kSendRefuse{"send_refuse", "refuse", "good"};
inline constexpr TlsRelay kSendRefuse502{"send_refuse_502", "refuse502", "good"};
inline constexpr TlsRelay kSendPlain{"send_plain", "none", "good"};
inline constexpr TlsRelay kSendImplicit{"send_implicit", "implicit", "good"};

inline constexpr char kClearDialogue[] =
    "EHLO tls=no\nAUTH tls=no\nMAIL tls=no\nRCPT tls=no\nDATA tls=no\nQUIT tls=no\n";
// STARTTLS on the first connection, then the clear dialogue on the second.
inline constexpr char kFallbackDialogue[] =
    "EHLO tls=no\nSTARTTLS tls=no\n"
    "EHLO tls=no\nAUTH tls=no\nMAIL tls=no\nRCPT tls=no\nDATA tls=no\nQUIT tls=no\n";
inline constexpr char kStartTlsDialogue[] =
    "EHLO tls=no\nSTARTTLS tls=no\n"
    "EHLO tls=yes\nAUTH tls=yes\nMAIL tls=yes\nRCPT tls=yes\nDATA tls=yes\nQUIT tls=yes\n";

inline std::vector<TlsSendCase> TlsSendCases() {
  using net::TlsFailureKind;
  constexpr const char* kRefusedAtStartTls = "EHLO tls=no\nSTARTTLS tls=no\n";
  return {
      // auto: encrypted whenever the relay offers it, whatever its certificate.
      {"AutoStartTls", kSendStartTls, RelayTls::Auto, kStartTlsDialogue, L"", TlsFailureKind::None,
       3 * 1024 * 1024 + 5},
      {"AutoStartTlsUntrustedCertificate", kSendStartTlsUntrusted, RelayTls::Auto,
       kStartTlsDialogue},
      {"AutoWithoutStartTlsInTheClear", kSendPlain, RelayTls::Auto, kClearDialogue},
      // 454: no TLS now. auto goes on in the clear (see the conversation).
      {"AutoStartTlsRefused454InTheClear", kSendRefuse, RelayTls::Auto,
       "EHLO tls=no\nSTARTTLS tls=no\nAUTH tls=no\nMAIL tls=no\nRCPT tls=no\nDATA tls=no\n"
       "QUIT tls=no\n"},
      // auto never delivers less than the clear: a relay that speaks only
      // TLS 1.0 (no TLS the tool accepts), or answers STARTTLS with 502, gets
      // the plain conversation on a second connection.
      {"AutoTls10OnlyRelayStartsOverInTheClear", kSendStartTlsOld, RelayTls::Auto,
       kFallbackDialogue},
      {"AutoStartTlsRefused502StartsOverInTheClear", kSendRefuse502, RelayTls::Auto,
       kFallbackDialogue},
      {"RequiredTls10OnlyRelayFails", kSendStartTlsOld, RelayTls::Required, kRefusedAtStartTls,
       L"SMTP:the TLS exchange with the server failed"},
      {"RequiredStartTlsRefused502", kSendRefuse502, RelayTls::Required,
       "EHLO tls=no\nSTARTTLS tls=no\nQUIT tls=no\n",
       L"SMTP:the relay refused STARTTLS (502 5.5.1 STARTTLS not implemented here)"},
      {"OffNeverStartsTls", kSendStartTls, RelayTls::Off, kClearDialogue},
      // required: nothing of the account or the message without a verified link.
      {"RequiredStartTls", kSendStartTls, RelayTls::Required, kStartTlsDialogue},
      {"RequiredWithoutStartTls", kSendPlain, RelayTls::Required, "EHLO tls=no\nQUIT tls=no\n",
       L"SMTP:the relay does not offer TLS (STARTTLS)"},
      {"RequiredStartTlsRefused454", kSendRefuse, RelayTls::Required,
       "EHLO tls=no\nSTARTTLS tls=no\nQUIT tls=no\n",
       L"SMTP:the relay refused STARTTLS (454 4.7.0 TLS not available due to temporary reason)"},
      {"RequiredOtherName", kSendStartTlsOtherName, RelayTls::Required, kRefusedAtStartTls, L"",
       TlsFailureKind::NameMismatch},
      {"RequiredUntrustedRoot", kSendStartTlsUntrusted, RelayTls::Required, kRefusedAtStartTls, L"",
       TlsFailureKind::Untrusted},
      {"RequiredExpired", kSendStartTlsExpired, RelayTls::Required, kRefusedAtStartTls, L"",
       TlsFailureKind::Expired},
      // implicit: TLS from the first byte, verified.
      {"Implicit", kSendImplicit, RelayTls::Implicit,
       "EHLO tls=yes\nAUTH tls=yes\nMAIL tls=yes\nRCPT tls=yes\nDATA tls=yes\nQUIT tls=yes\n", L"",
       TlsFailureKind::None, 200000},
      {"ImplicitAgainstAPlainRelay", kSendPlain, RelayTls::Implicit, "",
       L"SMTP:the TLS exchange with the server failed (the server did not answer in TLS)"},
  };
}

// Every relay the cases use, once.
inline std::vector<TlsRelay> TlsSendRelays() {
  std::vector<TlsRelay> relays;
  for (const auto& c : TlsSendCases()) {
    bool known = false;
    for (const auto& r : relays) known = known || std::string(r.name) == c.relay.name;
    if (!known) relays.push_back(c.relay);
  }
  return relays;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The messages a relay has accepted so far.
inline int MessagesIn(const std::filesystem::path& out) {
  int count = 0;
  while (std::filesystem::exists(out / ("message-" + std::to_string(count + 1) + ".eml"))) ++count;
  return count;
}

// One send to the relay on port; out is the relay's folder, which may hold
// what earlier sends left there.
inline void RunTlsSendCase(const TlsSendCase& c, int port, const std::filesystem::path& out) {
  const std::string commands_before = ReadText(out / "commands.txt");
  const std::string message = "message-" + std::to_string(MessagesIn(out) + 1);
  TempDir dir;
  const auto winsock = net::CreateTcpClient();
  ASSERT_NE(winsock.client, nullptr) << winsock.error;
  SMTPEMail mail(winsock);
  FillSampleMail(mail, port);
  mail.EmailTls(c.mode);
  mail.Authentication(true);
  const std::string attachment = SampleBytes(c.attachment_bytes);
  if (c.attachment_bytes > 0) mail.AddAttachment(dir.write(L"SupportPack.zip", attachment));
  mail.SendEmail();
  EXPECT_EQ(winsock.client->State(), net::TcpState::Closed);

  const bool delivered = *c.failure == L'\0' && c.certificate_fault == net::TlsFailureKind::None;
  EXPECT_EQ(mail.success(), delivered);
  if (delivered) {
    EXPECT_EQ(mail.FinalResponse(), L"");
  } else if (c.certificate_fault != net::TlsFailureKind::None) {
    // The certificate's problem, in the words of both platforms.
    EXPECT_EQ(mail.FinalResponse(),
              L"SMTP:" + net::DescribeTlsFailure(c.certificate_fault, L"127.0.0.1", {}));
  } else {
    EXPECT_EQ(mail.FinalResponse().rfind(c.failure, 0), 0u)
        << testing::PrintToString(mail.FinalResponse());
  }
  // The relay's view: which commands came, and which inside TLS.
  EXPECT_EQ(ReadText(out / "commands.txt"), commands_before + c.commands);
  EXPECT_EQ(std::filesystem::exists(out / (message + ".eml")), delivered);
  if (delivered && c.attachment_bytes > 0) {
    EXPECT_TRUE(ReadText(out / (message + "-part-1.bin")) == attachment)
        << "the attachment arrived altered";
  }
}

}  // namespace quillon::test
