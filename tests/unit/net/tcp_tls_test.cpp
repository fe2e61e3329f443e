// TLS under the host's TCP client, against the scripted relay on 127.0.0.1:
// the output is encrypted only as the socket drains, bytes waiting in the
// clear at StartTls end the connection, and a peer that hangs up in the
// handshake gets its own reason.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/tcp_client.h"
#include "platform/event_loop.h"
#include "tests/support/posix/scripted_relay.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

// Records the client's errors; with read, takes the bytes as they arrive,
// else leaves them waiting in the client.
struct Recorder final : net::TcpClientEvents {
  explicit Recorder(net::TcpClient& c) : client(c) {}
  void OnConnect() override {}
  void OnDataArrival(std::int64_t) override {
    if (read) received += client.GetData();
  }
  void OnClose() override {}
  void OnError(std::int32_t number, const std::wstring& description) override {
    errors.push_back(number);
    descriptions.push_back(description);
    received_at_error = received;
  }
  net::TcpClient& client;
  bool read = false;
  std::vector<std::int32_t> errors;
  std::vector<std::wstring> descriptions;
  std::string received;
  std::string received_at_error;
};

// The host's TCP client connected to the scripted relay playing script,
// with TLS from the relay's first byte when tls.
struct Connected {
  Connected(bool tls, std::string_view script)
      : relay(script, tls), created(net::CreateTcpClient()), events(client) {
    client.SetEvents(&events);
    client.Connect(L"127.0.0.1", relay.port());
  }
  test::ScriptedRelay relay;
  net::TcpClientCreation created;
  net::TcpClient& client = *created.client;
  Recorder events;
};

// Endless pieces of 64 KiB; counts what was pulled.
struct CountingSource final : net::TcpSendSource {
  Status Pull(std::string& out) override {
    out.append(64 * 1024, 'q');
    pulled += 64 * 1024;
    return Status::More;
  }
  std::int32_t FailureNumber() const override { return 0; }
  std::wstring FailureText() const override { return {}; }
  std::uint64_t pulled = 0;
};

void PumpFor(std::chrono::milliseconds span, const std::function<bool()>& done) {
  auto& loop = platform::UiEventLoop();
  platform::PumpUntil(loop, platform::SystemClock(), std::chrono::steady_clock::now() + span, done);
}

TEST(TcpTlsTest, OutputIsEncryptedOnlyAsTheSocketDrains) {
  // The relay takes the handshake, then reads nothing for a while: what the
  // client pulled is bounded by the socket buffers, not by the source.
  Connected c(/*tls=*/true, R"(
      pause 1500
      close
  )");
  c.client.StartTls(L"127.0.0.1", net::TlsVerification::Full);
  auto source = std::make_unique<CountingSource>();
  const CountingSource& counted = *source;
  c.client.SendFrom(std::move(source));
  std::uint64_t sent = 0;
  // Until the socket has stopped taking data for a while.
  auto quiet_since = std::chrono::steady_clock::now();
  PumpFor(1200ms, [&] {
    if (c.client.BytesSent() != sent) {
      sent = c.client.BytesSent();
      quiet_since = std::chrono::steady_clock::now();
    }
    return sent > 0 && std::chrono::steady_clock::now() - quiet_since > 300ms;
  });
  EXPECT_TRUE(c.events.errors.empty()) << testing::PrintToString(c.events.descriptions);
  EXPECT_GT(c.client.BytesSent(), 0u);
  // Loopback buffers take a few MiB; the source would give without end.
  EXPECT_LT(counted.pulled, 16u * 1024 * 1024);
  EXPECT_LE(c.client.BytesSent(), counted.pulled);
  EXPECT_LE(counted.pulled - c.client.BytesSent(), 2u * 64 * 1024);
  c.client.Close();
}

TEST(TcpTlsTest, BytesWaitingInTheClearAtStartTlsEndTheConnection) {
  Connected c(/*tls=*/false, R"(
      send 220 go ahead\r\n\x16\x03\x03
      pause 300
  )");
  PumpFor(5000ms, [&] { return c.client.BytesReceived() >= 17; });
  ASSERT_EQ(c.client.BytesReceived(), 17u);
  c.client.StartTls(L"127.0.0.1", net::TlsVerification::None);
  c.client.SendData("EHLO vendor.example\r\n");
  PumpFor(200ms, [] { return false; });
  EXPECT_EQ(c.client.State(), net::TcpState::Closed);
  EXPECT_EQ(c.client.BytesReceived(), 0u);
  EXPECT_EQ(c.events.errors, std::vector<std::int32_t>{net::TcpClient::kTlsError});
  EXPECT_EQ(c.events.descriptions, std::vector<std::wstring>{net::DescribeTlsFailure(
                                       net::TlsFailureKind::Protocol, L"127.0.0.1",
                                       L"the server sent data ahead of the TLS handshake")});
  // Neither a handshake nor the command went out.
  EXPECT_EQ(c.relay.Transcript(), "");
}

TEST(TcpTlsTest, WhatWasDecryptedBeforeABrokenRecordStillArrives) {
  // A relay's acceptance and, in the same read, a record that fails: the
  // acceptance must reach the owner before the failure.
  Connected c(/*tls=*/true, R"(
      sendbroken 250 queued\r\n
      pause 300
  )");
  c.events.read = true;
  c.client.StartTls(L"127.0.0.1", net::TlsVerification::Full);
  PumpFor(5000ms, [&] { return !c.events.errors.empty(); });
  EXPECT_EQ(c.events.errors, std::vector<std::int32_t>{net::TcpClient::kTlsError});
  EXPECT_EQ(c.events.received_at_error, "250 queued\r\n");
}

TEST(TcpTlsTest, ServerHangingUpInTheHandshakeHasItsOwnReason) {
  Connected c(/*tls=*/false, R"(
      read
      close
  )");
  c.client.StartTls(L"127.0.0.1", net::TlsVerification::Full);
  PumpFor(5000ms, [&] { return c.client.State() == net::TcpState::Closed; });
  EXPECT_EQ(c.events.errors, std::vector<std::int32_t>{net::TcpClient::kTlsError});
  EXPECT_EQ(c.events.descriptions, std::vector<std::wstring>{net::DescribeTlsFailure(
                                       net::TlsFailureKind::Protocol, L"127.0.0.1",
                                       L"the server closed the connection during the handshake")});
  // The ClientHello went out; it is a handshake record.
  const std::string hello = c.relay.Transcript();
  ASSERT_GE(hello.size(), 5u);
  EXPECT_EQ(hello[0], '\x16');
}

}  // namespace
}  // namespace quillon
