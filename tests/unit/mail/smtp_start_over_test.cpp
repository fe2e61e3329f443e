// The send that starts over in the clear when StartTls fails before it
// returns (the system refused the credentials by policy, or the relay's
// reset was already waiting with its go-ahead), on a stand-in TCP client:
// only a stand-in can fail there every time. The new connection must hear
// nothing before its greeting, and must not be made from inside the old
// connection's StartTls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "tests/support/fake_clock.h"
#include "tests/support/sample_mail.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

// A relay behind a client whose StartTls fails at once. Its first
// connection offers STARTTLS and takes it; its second one greets 2 s after
// the connection and then ends the send with 421.
class StartTlsFailsAtOnce final : public net::TcpClient {
 public:
  explicit StartTlsFailsAtOnce(test::FakeLoop& loop) : loop_(loop) {}

  std::vector<std::string> log;

  void SetEvents(net::TcpClientEvents* events) override { events_ = events; }
  net::TcpClientEvents* Events() const override { return events_; }
  void Connect(std::wstring_view, std::int32_t) override {
    Close();
    ++connection_;
    greeted_ = false;
    state_ = net::TcpState::Connected;
    log.push_back(inside_start_tls_ ? "<connect from inside StartTls>" : "<connect>");
    Reply(connection_ == 1 ? 0ms : 2s, "220 relay\r\n");
  }
  void StartTls(std::wstring_view, net::TlsVerification) override {
    log.push_back("<StartTls fails>");
    inside_start_tls_ = true;
    Close();
    if (events_ != nullptr) events_->OnError(kTlsError, L"the TLS exchange with the server failed");
    inside_start_tls_ = false;
  }
  void SendData(std::string_view bytes) override {
    if (state_ == net::TcpState::Closed) return;
    const std::string line(bytes);
    log.push_back(greeted_ ? line : "<before the greeting> " + line);
    sent_ += bytes.size();
    if (connection_ == 1 && line.starts_with("EHLO")) {
      Reply(10ms, "250-relay\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n");
    } else if (line.starts_with("STARTTLS")) {
      Reply(10ms, "220 go ahead\r\n");
    } else {
      Reply(10ms, "421 4.3.2 enough\r\n");
    }
  }
  void SendFrom(std::unique_ptr<net::TcpSendSource>) override {}
  std::string GetData() override { return std::exchange(input_, {}); }
  void Close() override {
    state_ = net::TcpState::Closed;
    input_.clear();
    ++generation_;
  }
  net::TcpState State() const override { return state_; }
  std::size_t BytesReceived() const override { return input_.size(); }
  std::uint64_t BytesSent() const override { return sent_; }

 private:
  void Reply(std::chrono::milliseconds after, std::string reply) {
    loop_.At(after, [this, generation = generation_, reply] {
      if (generation != generation_ || events_ == nullptr) return;
      greeted_ = true;
      input_ += reply;
      events_->OnDataArrival(static_cast<std::int64_t>(input_.size()));
    });
  }

  test::FakeLoop& loop_;
  net::TcpClientEvents* events_ = nullptr;
  net::TcpState state_ = net::TcpState::Closed;
  std::string input_;
  std::uint64_t sent_ = 0;
  int connection_ = 0;
  int generation_ = 0;
  bool greeted_ = false;
  bool inside_start_tls_ = false;
};

TEST(SmtpStartOverTest, StartTlsFailingAtOnceStartsOverAfterwardsAndWaitsForTheGreeting) {
  test::FakeClock clock;
  test::FakeLoop loop(clock);
  auto client = std::make_unique<StartTlsFailsAtOnce>(loop);
  StartTlsFailsAtOnce& relay = *client;
  const net::TcpClientCreation winsock{std::move(client), 0};
  std::vector<std::wstring> notes;
  SMTPEMail mail(
      winsock, MailServices{&loop, &clock, [] { return std::wstring(L"+0000"); }, nullptr, nullptr,
                            [&](const std::wstring& n) { notes.push_back(n); }});
  test::FillSampleMail(mail, 25);
  mail.Authentication(true);
  mail.SendEmail();
  EXPECT_EQ(relay.log,
            (std::vector<std::string>{"<connect>", "EHLO vendor.example\r\n", "STARTTLS\r\n",
                                      "<StartTls fails>", "<connect>", "EHLO vendor.example\r\n"}));
  EXPECT_EQ(notes, std::vector<std::wstring>{L"TLS could not be used, sending in the clear: the "
                                             L"TLS exchange with the server failed"});
  EXPECT_FALSE(mail.success());
}

}  // namespace
}  // namespace quillon
