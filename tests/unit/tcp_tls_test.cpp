// TLS under the host's TCP client, against the scripted relay on 127.0.0.1:
// the output is encrypted only as the socket drains, bytes waiting in the
// clear at StartTls end the connection, and a peer that hangs up in the
// handshake gets its own reason.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/tcp_client.h"
#include "platform/event_loop.h"
#include "tests/support/posix/relay_process.h"
#include "tests/support/posix/test_pki.h"
#include "tests/support/temp_dir.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

struct Recorder final : platform::TcpClientEvents {
  void OnConnect() override { connected = true; }
  void OnDataArrival(std::int64_t) override {}  // leaves the bytes waiting
  void OnClose() override {}
  void OnError(std::int32_t number, const std::wstring& description) override {
    errors.push_back(number);
    descriptions.push_back(description);
  }
  bool connected = false;
  std::vector<std::int32_t> errors;
  std::vector<std::wstring> descriptions;
};

// Endless pieces of 64 KiB; counts what was pulled.
struct CountingSource final : platform::TcpSendSource {
  Status Pull(std::string& out) override {
    out.append(64 * 1024, 'q');
    pulled += 64 * 1024;
    return Status::More;
  }
  std::int32_t FailureNumber() const override { return 0; }
  std::wstring FailureText() const override { return {}; }
  std::uint64_t pulled = 0;
};

// A scripted relay playing script, with TLS from the first byte when tls.
struct ScriptedPeer {
  ScriptedPeer(const std::string& script, bool tls) {
    std::ofstream(dir.native() / "script.txt") << script;
    std::vector<std::string> args = {"--script", (dir.native() / "script.txt").string(),
                                     "--transcript", (dir.native() / "transcript.bin").string()};
    if (tls) {
      const auto& pki = test::TestPki();
      args.insert(args.end(), {"--tls-cert", (pki / "good.pem").string(), "--tls-key",
                               (pki / "server.key").string()});
    }
    relay = std::make_unique<test::RelayProcess>("scripted_relay.py", args);
  }
  std::string Transcript() {
    relay->Stop();
    return test::ReadAll(dir.native() / "transcript.bin");
  }
  test::TempDir dir;
  std::unique_ptr<test::RelayProcess> relay;
};

void PumpFor(std::chrono::milliseconds span, const std::function<bool()>& done) {
  auto& loop = platform::UiEventLoop();
  platform::PumpUntil(loop, platform::SystemClock(), std::chrono::steady_clock::now() + span, done);
}

TEST(TcpTlsTest, OutputIsEncryptedOnlyAsTheSocketDrains) {
  // The relay takes the handshake, then reads nothing for a while: what the
  // client pulled is bounded by the socket buffers, not by the source.
  ScriptedPeer peer("pause 1500\nclose\n", true);
  const auto created = platform::CreateTcpClient();
  auto& client = *created.client;
  Recorder events;
  client.SetEvents(&events);
  client.Connect(L"127.0.0.1", peer.relay->port());
  client.StartTls(L"127.0.0.1", platform::TlsVerification::kFull);
  auto source = std::make_unique<CountingSource>();
  const CountingSource& counted = *source;
  client.SendFrom(std::move(source));
  std::uint64_t sent = 0;
  // Until the socket has stopped taking data for a while.
  auto quiet_since = std::chrono::steady_clock::now();
  PumpFor(1200ms, [&] {
    if (client.BytesSent() != sent) {
      sent = client.BytesSent();
      quiet_since = std::chrono::steady_clock::now();
    }
    return sent > 0 && std::chrono::steady_clock::now() - quiet_since > 300ms;
  });
  EXPECT_TRUE(events.errors.empty()) << testing::PrintToString(events.descriptions);
  EXPECT_GT(client.BytesSent(), 0u);
  // Loopback buffers take a few MiB; the source would give without end.
  EXPECT_LT(counted.pulled, 16u * 1024 * 1024);
  EXPECT_LE(client.BytesSent(), counted.pulled);
  EXPECT_LE(counted.pulled - client.BytesSent(), 2u * 64 * 1024);
  client.Close();
}

TEST(TcpTlsTest, BytesWaitingInTheClearAtStartTlsEndTheConnection) {
  ScriptedPeer peer("send 220 go ahead\\r\\n\\x16\\x03\\x03\npause 300\n", false);
  const auto created = platform::CreateTcpClient();
  auto& client = *created.client;
  Recorder events;
  client.SetEvents(&events);
  client.Connect(L"127.0.0.1", peer.relay->port());
  PumpFor(5000ms, [&] { return client.BytesReceived() >= 17; });
  ASSERT_EQ(client.BytesReceived(), 17u);
  client.StartTls(L"127.0.0.1", platform::TlsVerification::kNone);
  client.SendData("EHLO vendor.example\r\n");
  PumpFor(200ms, [] { return false; });
  EXPECT_EQ(client.State(), platform::TcpState::Closed);
  EXPECT_EQ(client.BytesReceived(), 0u);
  EXPECT_EQ(events.errors, std::vector<std::int32_t>{platform::TcpClient::kTlsError});
  EXPECT_EQ(events.descriptions, std::vector<std::wstring>{platform::DescribeTlsFailure(
                                     platform::TlsFailureKind::kProtocol, L"127.0.0.1",
                                     L"the server sent data ahead of the TLS handshake")});
  // Neither a handshake nor the command went out.
  EXPECT_EQ(peer.Transcript(), "");
}

TEST(TcpTlsTest, WhatWasDecryptedBeforeABrokenRecordStillArrives) {
  // A relay's acceptance and, in the same read, a record that fails: the
  // acceptance must reach the owner before the failure.
  ScriptedPeer peer("sendbroken 250 queued\\r\\n\npause 300\n", true);
  const auto created = platform::CreateTcpClient();
  auto& client = *created.client;
  struct Reader final : platform::TcpClientEvents {
    explicit Reader(platform::TcpClient& c) : client(c) {}
    void OnConnect() override {}
    void OnDataArrival(std::int64_t) override { received += client.GetData(); }
    void OnClose() override {}
    void OnError(std::int32_t number, const std::wstring&) override {
      errors.push_back(number);
      received_at_error = received;
    }
    platform::TcpClient& client;
    std::string received;
    std::string received_at_error;
    std::vector<std::int32_t> errors;
  } events(client);
  client.SetEvents(&events);
  client.Connect(L"127.0.0.1", peer.relay->port());
  client.StartTls(L"127.0.0.1", platform::TlsVerification::kFull);
  PumpFor(5000ms, [&] { return !events.errors.empty(); });
  EXPECT_EQ(events.errors, std::vector<std::int32_t>{platform::TcpClient::kTlsError});
  EXPECT_EQ(events.received_at_error, "250 queued\r\n");
}

TEST(TcpTlsTest, ServerHangingUpInTheHandshakeHasItsOwnReason) {
  ScriptedPeer peer("read\nclose\n", false);
  const auto created = platform::CreateTcpClient();
  auto& client = *created.client;
  Recorder events;
  client.SetEvents(&events);
  client.Connect(L"127.0.0.1", peer.relay->port());
  client.StartTls(L"127.0.0.1", platform::TlsVerification::kFull);
  PumpFor(5000ms, [&] { return client.State() == platform::TcpState::Closed; });
  EXPECT_EQ(events.errors, std::vector<std::int32_t>{platform::TcpClient::kTlsError});
  EXPECT_EQ(events.descriptions, std::vector<std::wstring>{platform::DescribeTlsFailure(
                                     platform::TlsFailureKind::kProtocol, L"127.0.0.1",
                                     L"the server closed the connection during the handshake")});
  // The ClientHello went out; it is a handshake record.
  const std::string hello = peer.Transcript();
  ASSERT_GE(hello.size(), 5u);
  EXPECT_EQ(hello[0], '\x16');
}

}  // namespace
}  // namespace quillon
