// Whole sends to Exim (tests/relay/exim_relay.py), a strict relay as many
// sites run it: greeting and command order enforced, STARTTLS with the test
// root's certificate, AUTH LOGIN only inside TLS. What Exim logged and kept
// is read back after it stopped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "tests/support/fake_clock.h"
#include "tests/support/posix/relay_process.h"
#include "tests/support/posix/test_pki.h"
#include "tests/support/sample_mail.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

struct EximCase {
  const char* name;
  RelayTls mode;
  // Exim takes STARTTLS but no client can agree with it on a cipher.
  bool handshake_fails;
  // What Exim's log line of the received message shows of its link ("X=":
  // TLS) and what the session log was told.
  bool inside_tls;
  std::vector<std::wstring> notes;
};

// The line of Exim's log for an arrival ("<=").
std::string ArrivalLine(const std::string& log) {
  const std::size_t at = log.find(" <= ");
  if (at == std::string::npos) return "";
  const std::size_t start = log.rfind('\n', at) + 1;
  return log.substr(start, log.find('\n', at) - start);
}

TEST(EximInteropTest, WholeSendsByRelayTls) {
  const EximCase cases[] = {
      {"required: STARTTLS verified, then AUTH LOGIN", RelayTls::Required, false, true, {}},
      {"auto: the handshake fails, the send starts over in the clear",
       RelayTls::Auto,
       true,
       false,
       {L"TLS could not be used, sending in the clear: the TLS exchange with the server failed"}},
  };
  const std::string attachment = test::SampleBytes(300'000);
  for (const auto& c : cases) {
    test::TempDir dir;
    const auto out = dir.native() / "received";
    std::vector<std::string> args = {"--out", out.string(), "--pki", test::TestPki().string()};
    if (c.handshake_fails) args.push_back("--handshake-fails");
    test::RelayProcess relay("exim_relay.py", args);

    test::FakeClock clock;
    test::WarpLoop loop(clock, 100ms);
    std::vector<std::wstring> notes;
    const auto winsock = net::CreateTcpClient();
    SMTPEMail mail(winsock,
                   MailServices{&loop, &clock, [] { return std::wstring(L"+0000"); }, nullptr,
                                nullptr, [&](const std::wstring& n) { notes.push_back(n); }});
    test::FillSampleMail(mail, relay.port());
    mail.Authentication(true);
    mail.EmailTls(c.mode);
    mail.AddAttachment(dir.write(L"SupportPack.zip", attachment));
    mail.SendEmail();
    relay.Stop();

    EXPECT_TRUE(mail.success()) << c.name;
    EXPECT_EQ(mail.FinalResponse(), L"") << c.name;
    const std::string log = test::ReadAll(out / "mainlog");
    const std::string arrival = ArrivalLine(log);
    EXPECT_NE(arrival.find(" A=login:kvs "), std::string::npos) << c.name << "\n" << log;
    EXPECT_EQ(arrival.find(" X=TLS") != std::string::npos, c.inside_tls) << c.name << "\n" << log;
    EXPECT_EQ(log.find("synchronization error"), std::string::npos) << c.name << "\n" << log;
    ASSERT_EQ(notes.size(), c.notes.size()) << c.name;
    for (std::size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i].rfind(c.notes[i], 0), 0u) << c.name;
    }
    const std::string message = test::ReadAll(out / "message-1.eml");
    EXPECT_NE(message.find("Subject: :DIAG:CLIENT:00012345:ID:ADE-328887\n"), std::string::npos)
        << c.name;
    EXPECT_TRUE(test::ReadAll(out / "message-1-part-0.bin").starts_with("Hello KVS, ")) << c.name;
    EXPECT_TRUE(test::ReadAll(out / "message-1-part-1.bin") == attachment) << c.name;
    EXPECT_FALSE(std::filesystem::exists(out / "message-2.eml")) << c.name;
  }
}

}  // namespace
}  // namespace quillon
