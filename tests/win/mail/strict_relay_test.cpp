// Whole sends through the Windows TCP client and SChannel to relays that
// enforce greeting and command order: Exim with STARTTLS and AUTH LOGIN,
// and a scripted relay that drops the connection with its go-ahead to
// STARTTLS and refuses any byte sent before its next greeting. Run by
// tests/relay/run_win_strict_relays.sh, which starts the relays, passes
// their ports and an attachment, and checks what they received.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "platform/event_loop.h"
#include "tests/support/sample_mail.h"

namespace quillon {
namespace {

int PortOf(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) {
    ADD_FAILURE() << variable << " is not set: run through run_win_strict_relays.sh";
    return 0;
  }
  return std::atoi(value);
}

std::wstring Attachment() {
  const wchar_t* value = _wgetenv(L"QR_STRICT_ATTACHMENT");
  return value == nullptr ? std::wstring() : std::wstring(value);
}

struct StrictCase {
  const char* name;
  const char* port_variable;
  RelayTls mode;
  // The session log's line, when the send had to start over in the clear.
  const wchar_t* note_prefix;
};

TEST(WinStrictRelayTest, WholeSendsByRelayTls) {
  const StrictCase cases[] = {
      {"Exim, required", "QR_STRICT_PORT_EXIM", RelayTls::Required, nullptr},
      {"Exim, auto, handshake refused", "QR_STRICT_PORT_EXIM_NO_CIPHER", RelayTls::Auto,
       L"TLS could not be used, sending in the clear: "},
      {"reset with the go-ahead, late greeting", "QR_STRICT_PORT_LATE_GREETING", RelayTls::Auto,
       L"TLS could not be used, sending in the clear: "},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> notes;
    MailServices services = MailServices::System();
    services.note = [&](const std::wstring& n) { notes.push_back(n); };
    const auto winsock = net::CreateTcpClient();
    ASSERT_NE(winsock.client, nullptr) << winsock.error;
    SMTPEMail mail(winsock, services);
    test::FillSampleMail(mail, PortOf(c.port_variable));
    mail.Authentication(true);
    mail.EmailTls(c.mode);
    mail.AddAttachment(Attachment());
    mail.SendEmail();
    EXPECT_TRUE(mail.success()) << c.name;
    EXPECT_EQ(mail.FinalResponse(), L"") << c.name;
    EXPECT_EQ(winsock.client->State(), net::TcpState::Closed) << c.name;
    if (c.note_prefix == nullptr) {
      EXPECT_TRUE(notes.empty()) << c.name;
    } else {
      ASSERT_EQ(notes.size(), 1u) << c.name;
      EXPECT_EQ(notes[0].rfind(c.note_prefix, 0), 0u) << c.name;
    }
  }
}

}  // namespace
}  // namespace quillon
