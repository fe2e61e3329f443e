// The Windows TCP client (WSAAsyncSelect) under the mail object: a send to a
// real SMTP server on 127.0.0.1 and a refused connection.
#include <winsock2.h>
//
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "mail/smtp_email.h"
#include "net/tcp_client.h"
#include "platform/event_loop.h"
#include "tests/support/sample_mail.h"

namespace quillon {
namespace {

std::wstring Env(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value == nullptr ? std::wstring() : std::wstring(value);
}

// Run by tests/relay/run_win_send.sh, which starts aiosmtpd, passes its port
// and an attachment, and parses what the server received.
TEST(WinRealRelayTest, AuthenticatedSendWithAttachment) {
  const std::wstring port = Env(L"QR_SMTP_PORT");
  ASSERT_FALSE(port.empty()) << "needs the relay that run_win_send.sh starts";
  const auto winsock = net::CreateTcpClient();
  ASSERT_NE(winsock.client, nullptr) << winsock.error;
  SMTPEMail mail(winsock);
  test::FillSampleMail(mail, std::stoi(port));
  mail.Authentication(true);
  // What the script looks for in the message the relay received.
  mail.EmailSubject(L":DIAG:CLIENT:00012345:ID:ADE-328887");
  mail.AddCC(L"cc@vendor.example");
  mail.AddAttachment(Env(L"QR_SMTP_ATTACHMENT"));
  mail.SendEmail();
  EXPECT_TRUE(mail.success());
  EXPECT_EQ(mail.FinalResponse(), L"");
  EXPECT_EQ(winsock.client->State(), net::TcpState::Closed);
}

int UnusedPort() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  closesocket(s);
  WSACleanup();
  return ntohs(address.sin_port);
}

TEST(WinTcpClientTest, RefusedConnectionEndsTheSendWithTheSystemsDescription) {
  const auto winsock = net::CreateTcpClient();
  ASSERT_NE(winsock.client, nullptr) << winsock.error;
  SMTPEMail mail(winsock);
  test::FillSampleMail(mail, UnusedPort());
  const DWORD start = GetTickCount();
  mail.SendEmail();
  EXPECT_LT(GetTickCount() - start, 20000u);
  EXPECT_FALSE(mail.success());
  EXPECT_EQ(mail.FinalResponse().rfind(L"SMTP:", 0), 0u) << mail.FinalResponse();
  EXPECT_GT(mail.FinalResponse().size(), 5u);
  EXPECT_EQ(winsock.client->State(), net::TcpState::Closed);
}

TEST(WinTcpClientTest, UnresolvableHostIsAnErrorEvent) {
  const auto winsock = net::CreateTcpClient();
  ASSERT_NE(winsock.client, nullptr) << winsock.error;
  SMTPEMail mail(winsock);
  test::FillSampleMail(mail, 25);
  mail.EmailHost(L"no-such-host.invalid");
  mail.SendEmail();
  EXPECT_FALSE(mail.success());
  EXPECT_EQ(mail.FinalResponse().rfind(L"SMTP:", 0), 0u) << mail.FinalResponse();
}

// A handler that fails, as a send fails that runs out of memory in the
// middle of a reply.
class FailingEvents final : public net::TcpClientEvents {
 public:
  void OnConnect() override {}
  void OnDataArrival(std::int64_t) override {}
  void OnClose() override {}
  void OnError(std::int32_t, const std::wstring&) override {
    throw std::runtime_error("handler failed");
  }
};

TEST(WinTcpClientTest, FailureOfAHandlerReachesTheCodeThatPumps) {
  // The events come through the client's window procedure; the failure must
  // not unwind through the system's dispatch code but come out of pump().
  const auto winsock = net::CreateTcpClient();
  ASSERT_NE(winsock.client, nullptr) << winsock.error;
  FailingEvents events;
  winsock.client->SetEvents(&events);
  winsock.client->Connect(L"127.0.0.1", UnusedPort());
  platform::EventLoop& loop = platform::UiEventLoop();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string caught;
  while (caught.empty() && std::chrono::steady_clock::now() < give_up) {
    try {
      loop.pump();
      loop.wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    } catch (const std::runtime_error& failure) {
      caught = failure.what();
    }
  }
  EXPECT_EQ(caught, "handler failed");
  winsock.client->SetEvents(nullptr);
  // The loop goes on working afterwards.
  loop.pump();
}

}  // namespace
}  // namespace quillon
